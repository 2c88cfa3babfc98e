velk_test(runs_test
          ${PROJECT_SOURCE_DIR}/tests/runs/finished_run_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/cli/scratch.cpp
          LIBS velk_runs velk_api velk_cli)
add_dependencies(runs_test velk)

# velk_place_rollcalls(), velk_place_legislators() and velk_turn(): a
# finished "velk" object built upon, one call of the library each.

# The object's results as the library takes them back: the points, the
# planes and their polarity.
result_list <- function(object, call) {
  if (!inherits(object, "velk"))
    stop_velk(paste0("object: expected a \"velk\" object, got ", paste(class(object), collapse = "/")), call = call)
  d <- object$dims
  l <- object$legislators
  r <- object$rollcalls
  column <- function(table, name) if (name %in% names(table)) as.numeric(table[[name]]) else rep(NA_real_, nrow(table))
  coordinates <- matrix(vapply(coordinate_names("coord", d), function(k) column(l, k), numeric(nrow(l))),
                        nrow = nrow(l))
  normals <- matrix(vapply(coordinate_names("normal", d), function(k) column(r, k), numeric(nrow(r))),
                    nrow = nrow(r))
  # The yea sides as they are: the library gives them their codes
  # (velk::setYeaSide).
  list(dimensions = d, seed = as.numeric(object$seed), names = as.character(l$name),
       kept = as.logical(l$kept), coordinates = coordinates, errors = as.integer(l$errors),
       rcKept = as.logical(r$kept), polarity = as.integer(r$polarity),
       yeas = as.integer(r$yeas), nays = as.integer(r$nays), rcErrors = as.integer(r$errors),
       cut = column(r, "cut"), pre = as.numeric(r$pre), normals = normals)
}

place_arguments <- function(seed, threads, call) {
  list(seed = if (is.null(seed)) NA_real_ else library_whole(seed, "seed", call, 9e15),
       threads = thread_count(threads, call))
}

velk_place_rollcalls <- function(object, x, seed = NULL, threads = NULL) {
  call <- match.call()
  result <- result_list(object, call)
  input <- velk_input(x, call)
  a <- place_arguments(seed, threads, call)
  out <- .velk_place_rollcalls(result, input$codes, input$legislators, a$seed, a$threads)
  if (!is.null(out$condition)) stop_velk(out$message, out$condition, call)
  for (note in out$notes) warning(note, call. = FALSE)
  d <- object$dims
  table <- data.frame(name = input$rollcalls, placed = out$placed, yeas = out$yeas, nays = out$nays,
                      errors = out$errors, pre = out$pre, polarity = out$polarity,
                      cut = out$cut, stringsAsFactors = FALSE)
  normal <- as.data.frame(out$normal)
  names(normal) <- coordinate_names("normal", d)
  table <- cbind(table, normal)
  table$legislators_below <- out$below
  table$legislators_above <- out$above
  legislators <- as.character(object$legislators$name)
  table$misclassified <- vapply(out$misclassified, function(rows) paste(legislators[rows], collapse = "; "), "")
  rownames(table) <- row_names(table$name)
  attr(table, "fit") <- out$fit
  table
}

velk_place_legislators <- function(object, x, seed = NULL, threads = NULL) {
  call <- match.call()
  result <- result_list(object, call)
  input <- velk_input(x, call)
  a <- place_arguments(seed, threads, call)
  out <- .velk_place_legislators(result, input$codes, input$legislators, a$seed, a$threads)
  if (!is.null(out$condition)) stop_velk(out$message, out$condition, call)
  coords <- as.data.frame(out$coordinates)
  names(coords) <- coordinate_names("coord", object$dims)
  table <- cbind(data.frame(name = input$legislators, placed = out$placed, stringsAsFactors = FALSE), coords)
  table$errors <- out$errors
  table$votes <- out$votes
  table$correct <- out$correct
  rownames(table) <- row_names(table$name)
  attr(table, "fit") <- out$fit
  table
}

velk_turn <- function(object, reference) {
  call <- match.call()
  result <- result_list(object, call)
  if (inherits(reference, "velk")) {
    names <- as.character(reference$legislators$name)
    points <- as.matrix(reference$legislators[coordinate_names("coord", reference$dims)])
  } else if (is.data.frame(reference) || is.matrix(reference)) {
    reference <- as.data.frame(reference)
    if ("name" %in% names(reference)) {
      names <- as.character(reference$name)
      reference$name <- NULL
    } else {
      names <- rownames(reference)
    }
    if (!all(vapply(reference, is.numeric, TRUE)))
      stop_velk("reference: expected a name column (or row names) and one numeric column per dimension",
                call = call)
    points <- as.matrix(reference)
  } else {
    stop_velk(paste0("reference: expected a \"velk\" object or a data frame, got ",
                     paste(class(reference), collapse = "/")), call = call)
  }
  storage.mode(points) <- "double"
  out <- .velk_turn(result, names, points)
  if (!is.null(out$condition)) stop_velk(out$message, out$condition, call)
  turned <- object
  d <- object$dims
  t <- out$result
  coords <- t$legislators$coordinates
  for (k in seq_len(d)) turned$legislators[[coordinate_names("coord", d)[k]]] <- coords[, k]
  r <- t$rollcalls
  turned$rollcalls$polarity <- r$polarity
  if (d == 1) {
    if (out$reflected) {
      placed <- sum(turned$legislators$kept)
      turned$legislators$rank <- placed + 1 - turned$legislators$rank
      turned$rollcalls$cut_rank <- placed + 1 - turned$rollcalls$cut_rank
    }
  } else {
    turned$rollcalls$cut <- r$cutPoint
    for (k in seq_len(d)) turned$rollcalls[[coordinate_names("normal", d)[k]]] <- r$normal[, k]
  }
  attr(turned, "turn") <- list(rotation = out$rotation, reflected = out$reflected, shared = out$shared,
                               correlation = out$correlation, rms_distance = out$rmsDistance)
  turned
}

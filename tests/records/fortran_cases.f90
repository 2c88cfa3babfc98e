! Prints what the GNU Fortran runtime writes for each formatting case.
!
! Reads lines "format|kinds|values" from standard input, one letter of kinds
! per value (i integer, f real(4), d real(8), a character; values separated
! by ';', read list-directed, text taken as is), writes the values with the
! format in one write statement, and prints "format|kinds|values|" followed by
! every record written, each between '[' and ']'. Lines starting with '#' and
! blank lines are copied unchanged.
!
! One write statement has to carry a mixed list of items, so the items go
! through a fixed sequence of runs, each run an implied-do over one kind;
! runs that a case does not use have no trip. Any kinds string whose runs are
! a subsequence of the template below can be written.
program fortran_cases
  use, intrinsic :: iso_fortran_env, only: input_unit, output_unit
  implicit none
  type text
    character(len=:), allocatable :: s
  end type
  character(len=*), parameter :: template = 'iaifidiaf'
  integer, parameter :: nslots = len(template), maxitems = 200
  character(len=:), allocatable :: line, fmt, kinds, values, rec, out
  integer(8) :: iv(maxitems)
  real(4) :: fv(maxitems)
  real(8) :: dv(maxitems)
  type(text) :: av(maxitems)
  integer :: lo(nslots), hi(nslots), counts(4)
  integer :: bar1, bar2, ok, u, k, slot, nitems, p, q
  character :: kind

  do
    call getline(input_unit, line, ok)
    if (ok /= 0) exit
    if (len(line) == 0) then
      write(output_unit, '(A)') ''
      cycle
    end if
    if (line(1:1) == '#') then
      write(output_unit, '(A)') line
      cycle
    end if
    bar1 = index(line, '|')
    bar2 = bar1 + index(line(bar1 + 1:), '|')
    fmt = line(1:bar1 - 1)
    kinds = line(bar1 + 1:bar2 - 1)
    values = line(bar2 + 1:)

    ! Split the values and give each run of one kind its template slot.
    counts = 0
    lo = 1
    hi = 0
    slot = 0
    p = 1
    nitems = len(kinds)
    do k = 1, nitems
      kind = kinds(k:k)
      q = index(values(p:), ';')
      if (q == 0) then
        q = len(values) + 1
      else
        q = p + q - 1
      end if
      if (k == 1 .or. kinds(max(k - 1, 1):max(k - 1, 1)) /= kind .or. slot == 0) then
        do
          slot = slot + 1
          if (slot > nslots) stop 'kinds do not fit the template of runs'
          if (template(slot:slot) == kind) exit
        end do
        lo(slot) = counts(kindex(kind)) + 1
      end if
      counts(kindex(kind)) = counts(kindex(kind)) + 1
      hi(slot) = counts(kindex(kind))
      select case (kind)
      case ('i')
        read(values(p:q - 1), *) iv(hi(slot))
      case ('f')
        read(values(p:q - 1), *) fv(hi(slot))
      case ('d')
        read(values(p:q - 1), *) dv(hi(slot))
      case ('a')
        av(hi(slot))%s = values(p:q - 1)
      case default
        stop 'unknown kind'
      end select
      p = q + 1
    end do

    open(newunit=u, status='scratch', form='formatted', action='readwrite')
    write(u, fmt) (iv(k), k = lo(1), hi(1)), (av(k)%s, k = lo(2), hi(2)), &
        (iv(k), k = lo(3), hi(3)), (fv(k), k = lo(4), hi(4)), (iv(k), k = lo(5), hi(5)), &
        (dv(k), k = lo(6), hi(6)), (iv(k), k = lo(7), hi(7)), (av(k)%s, k = lo(8), hi(8)), &
        (fv(k), k = lo(9), hi(9))
    rewind(u)
    out = line // '|'
    do
      call getline(u, rec, ok)
      if (ok /= 0) exit
      out = out // '[' // rec // ']'
    end do
    close(u)
    write(output_unit, '(A)') out
  end do

contains

  integer function kindex(c)
    character, intent(in) :: c
    kindex = index('ifda', c)
  end function

  ! One whole record of unit u, trailing blanks kept; ok is non-zero at the end.
  subroutine getline(u, s, ok)
    integer, intent(in) :: u
    character(len=:), allocatable, intent(out) :: s
    integer, intent(out) :: ok
    character(len=256) :: chunk
    integer :: n, ios
    s = ''
    do
      read(u, '(A)', advance='no', size=n, iostat=ios) chunk
      s = s // chunk(1:n)
      if (ios /= 0) exit
    end do
    ok = 0
    if (is_iostat_end(ios)) ok = 1
  end subroutine

end program

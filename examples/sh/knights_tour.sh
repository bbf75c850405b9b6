#!/bin/sh
# A knight's-tour entry for quvo, in POSIX sh.
#
#     sh knights_tour.sh [X Y]
#
# Searches a tour of the 8 x 8 board from the square (X, Y), by default (0, 0), and writes
# route.dat and time.dat into the current folder. Warnsdorff's rule, with no backtracking:
# always move to the square with the fewest onward moves, breaking ties in favour of the
# square farthest from the centre. From every square of the 8 x 8 board that finds a tour.
set -eu

x=${1:-0}
y=${2:-0}
case "$x$y" in
    [0-7][0-7]) ;;
    *) echo "usage: knights_tour.sh [X Y]  (start square, each 0 to 7)" >&2; exit 2 ;;
esac

moves='1 -2 2 -1 2 1 1 2 -1 2 -2 1 -2 -1 -1 -2'

# Succeeds when (x, y) = ($1, $2) lies on the board and has not been visited; a visited
# square has its variable v_X_Y set.
is_free() {
    [ "$1" -ge 0 ] && [ "$1" -le 7 ] && [ "$2" -ge 0 ] && [ "$2" -le 7 ] &&
        eval "[ -z \"\${v_$1_$2:-}\" ]"
}

# Sets degree to the number of free squares a knight can reach from ($1, $2).
count_onward() {
    degree=0
    cx=$1 cy=$2
    set -- $moves
    while [ $# -gt 0 ]; do
        if is_free $((cx + $1)) $((cy + $2)); then degree=$((degree + 1)); fi
        shift 2
    done
}

# quvo's tick: 65536 periods of a 1193180 Hz clock, about 1/18.2 s. date gives whole
# seconds only, so the recorded time is rounded to them; the count wraps modulo 2^32.
tick_count() {
    echo $(( $(date +%s) * 1193180 / 65536 % 4294967296 ))
}

# Prints the four bytes of the count $1, least significant first, as octal escapes.
little_endian() {
    for shift in 0 8 16 24; do
        printf '\\%03o' $(( ($1 >> shift) & 255 ))
    done
}

start=$(tick_count)

route=''
turn=1
while :; do
    eval "v_${x}_$y=1"
    # Coordinates are 0 to 7, so each one's octal escape is \00 and the digit itself.
    route="$route\\00$x\\00$y"
    [ "$turn" -eq 64 ] && break
    best='' best_degree=9 best_distance=-1
    set -- $moves
    while [ $# -gt 0 ]; do
        nx=$((x + $1)) ny=$((y + $2))
        shift 2
        is_free "$nx" "$ny" || continue
        count_onward "$nx" "$ny"
        distance=$(( (2 * nx - 7) * (2 * nx - 7) + (2 * ny - 7) * (2 * ny - 7) ))
        if [ "$degree" -lt "$best_degree" ] ||
            { [ "$degree" -eq "$best_degree" ] && [ "$distance" -gt "$best_distance" ]; }; then
            best="$nx $ny" best_degree=$degree best_distance=$distance
        fi
    done
    if [ -z "$best" ]; then
        echo "knights_tour.sh: stuck after $turn turns" >&2
        exit 1
    fi
    set -- $best
    x=$1 y=$2
    turn=$((turn + 1))
done

end=$(tick_count)

# The route: 64 squares in turn order, each as its column byte, then its row byte.
printf "$route" >route.dat
# The time: the start count, then the end count, unsigned 32-bit little-endian.
printf "$(little_endian "$start")$(little_endian "$end")" >time.dat

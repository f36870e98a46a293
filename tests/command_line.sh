#!/usr/bin/env bash
# rgbcut answers its command line before it needs a display: each case runs the program in an
# environment without one (unless the case names one) and checks the exit code and the first
# line it prints.
#   command_line.sh RGBCUT VERSION
set -uo pipefail
rgbcut=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The sanitizers' settings pass through; nothing else of the caller's environment does.
base_env=(PATH="$PATH")
for name in LSAN_OPTIONS ASAN_OPTIONS UBSAN_OPTIONS; do
    [ -n "${!name:-}" ] && base_env+=("$name=${!name}")
done

# An X display no server listens on.
silent=":$((4000 + $$ % 1000))"

# exit code | stream | first line | environment (space-separated) | arguments
cases=(
    "0|stdout|Usage: rgbcut [OPTION] [PICTURE]||--help"
    "0|stdout|Usage: rgbcut [OPTION] [PICTURE]||-h"
    "0|stdout|rgbcut $version||--version"
    "0|stdout|rgbcut $version||-display $silent -reverse --version"
    "2|stderr|rgbcut: unknown option \"--bogus\" (see rgbcut --help)||--bogus"
    "2|stderr|rgbcut: unknown option \"--bogus\" (see rgbcut --help)||-platform offscreen --bogus --help"
    # One picture to open is taken, and waits for the display; a second is refused.
    "2|stderr|rgbcut: unexpected argument \"second.png\" (see rgbcut --help)||picture.png second.png"
    "1|stderr|rgbcut: no display is set (DISPLAY and WAYLAND_DISPLAY are empty)||picture.png"
    "1|stderr|rgbcut: no display is set (DISPLAY and WAYLAND_DISPLAY are empty)||"
    "1|stderr|rgbcut: cannot connect to the display \"$silent\"|DISPLAY=$silent|"
    "1|stderr|rgbcut: cannot connect to the display \"$silent\"||-display $silent"
    "1|stderr|rgbcut: no display is set (DISPLAY is empty)|QT_QPA_PLATFORM=xcb|"
    "1|stderr|rgbcut: cannot connect to the Wayland display \"wayland-9\"|WAYLAND_DISPLAY=wayland-9|"
    # A platform the toolkit does not have, named with those it has (which vary: a prefix).
    "2|stderr|rgbcut: no such platform \"bogus\"; there are ...||-platform bogus"
    "2|stderr|rgbcut: no such platform \"bogus;none\"; there are ...|QT_QPA_PLATFORM=bogus;none|"
    "2|stderr|rgbcut: no such platform \"bogus\"; there are ...||--platform bogus -display $silent"
    # One that it has, in another list or another case, is found: then the display is missing.
    "1|stderr|rgbcut: cannot connect to the display \"$silent\"||-platform bogus;XCB -display $silent"
    "2|stderr|rgbcut: the option \"-display\" needs a value||-platform offscreen -display"
    "2|stderr|rgbcut: the option \"--platform\" needs a value||-display $silent --platform"
)
# Every option of the toolkit's that takes a value, given without one.
for option in platform platformpluginpath platformtheme plugin qwindowgeometry qwindowicon \
    qwindowtitle session style stylesheet display geometry icon title name visual; do
    cases+=("2|stderr|rgbcut: the option \"-$option\" needs a value||-$option")
done
# check_answer LABEL STATUS CODE STREAM LINE: the answer just written to out and err has the exit
# code, its first line on the stream, one line only if that is stderr, and nothing on the other.
check_answer() {
    local label=$1 status=$2 code=$3 stream=$4 line=$5 file=out other=err first
    [ "$stream" = stderr ] && file=err other=out
    first=$(head -n 1 "$file")
    [ "$status" -eq "$code" ] || fail "$label: exit code $status, not $code"
    # An expected line ending in "..." is the start of the line.
    [ "${line%...}" != "$line" ] && first=${first:0:$((${#line} - 3))} && line=${line%...}
    [ "$first" = "$line" ] || fail "$label: first line \"$first\", not \"$line\""
    [ "$stream" = stderr ] && [ "$(wc -l <err)" -ne 1 ] && fail "$label: $(wc -l <err) lines on stderr"
    [ -s "$other" ] && fail "$label: printed on the other stream: $(head -n 3 "$other")"
}
for case in "${cases[@]}"; do
    IFS='|' read -r code stream line environment arguments <<<"$case"
    # shellcheck disable=SC2086  # environment and arguments are word lists
    env -i "${base_env[@]}" $environment "$rgbcut" $arguments >out 2>err
    check_answer "rgbcut $arguments${environment:+ with $environment}" $? "$code" "$stream" "$line"
done

# --colour COLOUR, answered without a display: the colour in CSS notations on stdout, or one line
# on stderr saying what is wrong. The colour is one argument; these cases may hold spaces.
# exit code | stream | first line | colour
colour_cases=(
    "0|stdout|#008000|#008000"
    "0|stdout|#ffcc00|#fc0"
    "0|stdout|#800cc8|rgb(128, 12, 200)"
    "0|stdout|#800cc8|rgb(128 12 200)"
    "0|stdout|#8000ff|rgb(50% 0% 100%)"
    "0|stdout|#800cc8|128,12,200"
    "2|stderr|rgbcut: --colour \"red\": not a colour (give #RGB, #RRGGBB, rgb(...) or R,G,B)|red"
    "2|stderr|rgbcut: --colour \"#12\": a hex colour has 3 or 6 digits, not 2|#12"
    "2|stderr|rgbcut: --colour \"rgb(300 0 0)\": \"300\" is out of range 0-255|rgb(300 0 0)"
    "2|stderr|rgbcut: --colour \"1,2\": R,G,B takes three values, not 2|1,2"
    "2|stderr|rgbcut: --colour \"?[31mred\": not a colour (give #RGB, #RRGGBB, rgb(...) or R,G,B)|"$'\e'"[31mred"
)
for case in "${colour_cases[@]}"; do
    IFS='|' read -r code stream line colour <<<"$case"
    env -i "${base_env[@]}" "$rgbcut" --colour "$colour" >out 2>err
    check_answer "rgbcut --colour '$colour'" $? "$code" "$stream" "$line"
    [ "$stream" = stdout ] && [ "$(wc -l <out)" -ne 8 ] &&
        fail "rgbcut --colour '$colour': $(wc -l <out) lines, not 8"
done
# All eight notations in their order, for white (L 100%, no chroma, so no hue) given as --colour=.
env -i "${base_env[@]}" "$rgbcut" --colour=#FFF >out 2>err
printf '%s\n' '#ffffff' 'rgb(255 255 255)' 'hsl(none 0% 100%)' 'hwb(none 100% 0%)' 'lab(100% 0 0)' \
    'lch(100% 0 none)' 'oklab(100% 0 0)' 'oklch(100% 0 none)' >expected
cmp -s out expected || fail "rgbcut --colour=#FFF printed: $(tr '\n' ' ' <out) $(head -n 1 err)"
# A --colour without its colour.
env -i "${base_env[@]}" "$rgbcut" --colour >out 2>err
status=$?
[ "$status" -eq 2 ] || fail "rgbcut --colour: exit code $status, not 2"
[ "$(cat err)" = 'rgbcut: --colour needs a colour, e.g. --colour "#800cc8"' ] ||
    fail "rgbcut --colour: printed \"$(cat err)\""

# --plane, --at and --export: with no display at all the picture is written, or one line names
# the problem and nothing is written.
mkdir -m 700 xdg
export_env=("${base_env[@]}" XDG_RUNTIME_DIR="$work/xdg")
mkdir exports a-folder.png
echo 'no picture' >not-a-picture.png
# Two pixels on the red cut at 128: (128, 10, 20) and (128, 30, 40).
printf 'P6\n2 1\n255\n\x80\x0a\x14\x80\x1e\x28' >two.ppm
# png_shape FILE: "WIDTHxHEIGHT COLOURTYPE" from a PNG's header (colour type 6 has alpha).
png_shape() {
    python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(26); assert d[:8]==b"\x89PNG\r\n\x1a\n"; w,h=struct.unpack(">II",d[16:24]); print(f"{w}x{h} {d[25]}")' "$1"
}
# exit code | stderr's line (empty: none) | file written (empty: none) | PNG shape | arguments
export_cases=(
    "0||exports/red.png|256x256 2|--export exports/red.png"
    "0||exports/red-128.png|256x256 2|--export exports/red-128.png --plane red --at 128"
    "0||exports/grey.png|256x256 6|--export=exports/grey.png --plane=grey"
    "0||exports/rg.png|256x256 6|--plane 1,-1,0 --export exports/rg.png --at 128"
    "0||exports/luma.bmp||--export exports/luma.bmp --plane 0.2126,0.7152,0.0722 --at 0"
    "2|rgbcut: --plane \"0,0,0\" is a zero normal, which points nowhere|||--export exports/x.png --plane 0,0,0"
    "2|rgbcut: --plane \"cyan\" names no plane: red, green, blue, grey or a normal R,G,B|||--export exports/x.png --plane cyan"
    "2|rgbcut: --plane \"1,2\" is not a normal of three numbers R,G,B|||--plane 1,2 --export exports/x.png"
    "2|rgbcut: --at \"256\": the position is a whole number from 0 to 255|||--export exports/x.png --at 256"
    "2|rgbcut: --at \"-1\": the position is a whole number from 0 to 255|||--at=-1 --export exports/x.png"
    "2|rgbcut: --at \"1.5\": the position is a whole number from 0 to 255|||--export exports/x.png --at 1.5"
    "2|rgbcut: --at \"\": the position is a whole number from 0 to 255|||--export exports/x.png --at="
    "2|rgbcut: --at needs a value (see rgbcut --help)|||--export exports/x.png --at"
    "2|rgbcut: --plane needs a value (see rgbcut --help)|||--export exports/x.png --plane"
    "2|rgbcut: --export needs a value (see rgbcut --help)|||--plane grey --export"
    "2|rgbcut: --export needs a file name|||--export="
    "0||exports/lines.png|256x256 2|--export exports/lines.png --lines lightness"
    "0||exports/grey.ppm||--export exports/grey.ppm --simulate achromatopsia"
    "0||exports/marked.ppm||--export exports/marked.ppm two.ppm"
    "0||exports/plain.ppm||--export exports/plain.ppm"
    "2|rgbcut: --lines \"bold\": the lines are lightness, hue, chroma or none|||--export exports/x.png --lines bold"
    "2|rgbcut: --simulate \"x\": the vision is protanopia, deuteranopia, tritanopia, achromatopsia or normal|||--export exports/x.png --simulate=x"
    "2|rgbcut: --simulate needs a value (see rgbcut --help)|||--export exports/x.png --simulate"
    "1|rgbcut: cannot open the picture \"not-a-picture.png\": it is not a picture|||--export exports/x.png not-a-picture.png"
    "1|rgbcut: cannot open the picture \"missing.png\": there is no such file|||--export exports/x.png missing.png"
    "1|rgbcut: Cannot save the picture to \"no-folder/x.png\": No such file or directory|||--export no-folder/x.png"
    "1|rgbcut: Cannot save the picture to \"a-folder.png\": ...|||--export a-folder.png --plane grey"
)
for case in "${export_cases[@]}"; do
    IFS="|" read -r code line file shape arguments <<<"$case"
    label="rgbcut $arguments"
    before=$(find . -newer xdg -type f | sort)
    # shellcheck disable=SC2086  # arguments are a word list
    env -i "${export_env[@]}" "$rgbcut" $arguments >out 2>err
    status=$?
    [ "$status" -eq "$code" ] || fail "$label: exit code $status, not $code: $(head -n 2 err)"
    [ -s out ] && fail "$label: printed on stdout: $(head -n 2 out)"
    first=$(head -n 1 err)
    [ "${line%...}" != "$line" ] && first=${first:0:$((${#line} - 3))} && line=${line%...}
    [ "$first" = "$line" ] || fail "$label: stderr \"$first\", not \"$line\""
    [ "$(wc -l <err)" -le 1 ] || fail "$label: $(wc -l <err) lines on stderr"
    # Only the file asked for is new (out and err aside): nothing partial, nothing left beside.
    after=$(find . -newer xdg -type f ! -name out ! -name err | sort)
    expected=$(printf '%s\n' $before ${file:+./$file} | grep -v -e '^./out$' -e '^./err$' | sort -u)
    [ "$after" = "$expected" ] || fail "$label: files written: $(echo $after), not $(echo $expected)"
    [ -n "$shape" ] && [ "$(png_shape "$file")" != "$shape" ] && fail "$label: $file is $(png_shape "$file"), not $shape"
done
# ppm_differences A B: the pixels "x,y" where two 256 x 256 PPMs differ; ppm_colours A: whether
# every pixel is grey.
ppm_pixels='import sys; d=[open(f,"rb").read() for f in sys.argv[2:]]; p=[x[x.index(b"255\n")+4:] for x in d]'
ppm_differences() {
    python3 -c "$ppm_pixels"'; print(" ".join(f"{i%256},{i//256}" for i in range(65536) if p[0][3*i:3*i+3]!=p[1][3*i:3*i+3]))' - "$1" "$2"
}
# The picture's two colours marked at their places (green across, blue down), nothing else.
[ "$(ppm_differences exports/plain.ppm exports/marked.ppm)" = "10,20 30,40" ] ||
    fail "--export with a picture: marked $(ppm_differences exports/plain.ppm exports/marked.ppm)"
# Achromatopsia shows each colour's luminance as grey.
python3 -c "$ppm_pixels"'; sys.exit(any(not(p[0][i]==p[0][i+1]==p[0][i+2]) for i in range(0,3*65536,3)))' - exports/grey.ppm ||
    fail "--simulate achromatopsia: not every pixel is grey"
cmp -s exports/red.png exports/lines.png && fail "--lines lightness: the cut has no lines"
# The red cut at 128 is the picture the panel starts with, however it is named.
cmp -s exports/red.png exports/red-128.png || fail "--export without --plane is not the red cut at 128"

# The toolkit's own options keep working: on the offscreen platform, with a window title and
# geometry given, the program starts and ends normally when asked to.
env -i "${base_env[@]}" "$rgbcut" -platform offscreen -qwindowtitle x -geometry 300x300 \
    >out 2>err &
pid=$!
sleep 5
if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    wait "$pid"
    status=$?
    [ "$status" -eq 0 ] || fail "with the toolkit's options: exit code $status after SIGTERM"
else
    wait "$pid"
    fail "with the toolkit's options: ended by itself with $?: $(head -n 3 err)"
fi

[ "$failures" -eq 0 ] && echo "${#cases[@]} command lines answered as expected"
[ "$failures" -eq 0 ]

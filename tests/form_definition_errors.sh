#!/usr/bin/env bash
# Every kind of mistake in a form definition fails before the program runs, with a message that
# names the definition's file and the line of the mistake: syntax errors from formc itself,
# misspelt names from the compiler through the generated code's #line directives.
#   form_definition_errors.sh FORMC CXX SOURCE_DIR WORK_DIR
set -u
formc=$1 cxx=$2 src=$3 work=$4
mkdir -p "$work"
failures=0

# A definition of the drawing window with line $2 replaced by $3; must fail at that line.
expect_failure() {
    local what=$1 line=$2 replacement=$3
    local form="$work/Broken.form" out="$work/Broken.form.cpp" log="$work/log"
    awk -v n="$line" -v text="$replacement" 'NR == n { print text; next } { print }' \
        "$src/Graph2d.form" >"$form"
    if "$formc" "$form" Graph2d.h "$out" >"$log" 2>&1; then
        "$cxx" -std=c++20 -fsyntax-only -I"$src" -include "$src/Graph2d.h" "$out" >>"$log" 2>&1 && {
            echo "FAIL: $what: the broken definition was accepted"
            failures=$((failures + 1))
            return
        }
    fi
    if ! grep -q "Broken.form:$line:" "$log"; then
        echo "FAIL: $what: no message names Broken.form:$line"
        sed 's/^/    /' "$log" | head -20
        failures=$((failures + 1))
        return
    fi
    echo "ok: $what"
}

# Line numbers of the drawing window's definition: 7 Caption, 8 Color, 9 Font.Name,
# 15 OnCreate, 18 'object Panel1: TPanel', 23 Align, 26 'object Image1: TImage'.
expect_failure "misspelt property" 7 '  Captoin = "2D - Curves"'
expect_failure "misspelt sub-property" 9 '  Font.Nmae = "MS Sans Serif"'
expect_failure "unknown constant" 23 '    Align = alClinet'
expect_failure "misspelt handler" 15 '  OnCreate = FormCreat'
expect_failure "misspelt control" 26 '    object Imag1: TImage'
expect_failure "unknown class" 18 '  object Panel1: TPanle'
expect_failure "wrong kind of value" 8 '  Color = "white"'
expect_failure "unterminated string" 7 '  Caption = "2D - Curves'
expect_failure "not a property line" 8 '  Color clWhite'
expect_failure "missing end" 36 ''

# The real definitions compile.
for form in Graph2d Control_Panel; do
    if ! "$formc" "$src/$form.form" "$form.h" "$work/$form.form.cpp" 2>"$work/log"; then
        echo "FAIL: $form.form is refused"; cat "$work/log"; failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ]

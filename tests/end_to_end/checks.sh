# Named checks for the batch command's shell tests. Source this file, call
# check NAME EXPECTED ACTUAL for each check, and end the test with finish_checks.
failures=0
passes=0

check() {  # check NAME EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1"
        echo "  expected: $(printf '%q' "$2")"
        echo "  actual:   $(printf '%q' "$3")"
        failures=$((failures + 1))
    else
        echo "ok: $1"
        passes=$((passes + 1))
    fi
}

# The count of each, and success only when no check failed.
finish_checks() {
    echo "$passes passed, $failures failed"
    [ "$failures" -eq 0 ]
}

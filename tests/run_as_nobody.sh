#!/bin/sh
# Runs the tests that need an unprivileged user (read-only folders, unreadable files) as
# "nobody" when the suite runs as root, where they would otherwise only skip. Exit 77
# (skipped) when not root (they ran in the suite itself) or when setpriv is missing.
# usage: run_as_nobody.sh TEST_BINARY GTEST_FILTER
[ "$(id -u)" = 0 ] || { echo "not root: these tests ran in the suite itself"; exit 77; }
command -v setpriv >/dev/null 2>&1 || { echo "setpriv not found: cannot become another user"; exit 77; }
cd /tmp || exit 1
as_nobody="setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TMPDIR=/tmp"
# A build inside a folder only root may enter (such as /root) cannot be run by nobody.
$as_nobody "$1" --gtest_list_tests >/dev/null 2>&1 || { echo "nobody cannot run $1 from where it is"; exit 77; }
exec $as_nobody "$1" --gtest_filter="$2" --gtest_brief=1

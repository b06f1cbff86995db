# Sourced by the shell test libraries after they define `fail MESSAGE`. Under set -e a failing
# command would end a test without a word: this ERR trap names the command and where it failed
# (with the calls that led there) and hands that to fail, then ends the test. In a command
# substitution the subshell only passes its status on and the caller reports; after set +e the
# test looks at statuses itself.
set -E
report_failed_command() {
  local code=$1 line=$2 command=$3 where i
  [[ $- == *e* ]] || return 0
  [ "$BASHPID" = "$$" ] || exit "$code"
  where="${BASH_SOURCE[1]##*/}:$line"
  for ((i = 1; i < ${#FUNCNAME[@]} - 1; i++)); do
    where+=" (called from ${BASH_SOURCE[i + 1]##*/}:${BASH_LINENO[i]})"
  done
  fail "$where: '$command' exited with $code"
  exit 1
}
trap 'report_failed_command $? $LINENO "$BASH_COMMAND"' ERR

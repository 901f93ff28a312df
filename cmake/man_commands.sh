#!/usr/bin/env bash
# Writes the help2man include file of jvkmodem's manual page: the sections of
# STATIC, then a COMMANDS section with every sub-command's --help, each as
# the tool prints it.
#   cmake/man_commands.sh JVKMODEM STATIC OUT
set -euo pipefail
jvkmodem=$1 static=$2 out=$3
roff_text() {
  # Backslashes and minus signs as roff wants them; a line that starts with
  # a dot or a quote is text, not a request.
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
}
{
  cat "$static"
  echo
  echo "[COMMANDS]"
  "$jvkmodem" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && /^  [a-z]/ {print $1}' |
    while read -r command; do
      echo ".SS \"jvkmodem $command\""
      echo ".nf"
      "$jvkmodem" "$command" --help | roff_text
      echo ".fi"
    done
} >"$out.tmp"
mv "$out.tmp" "$out"

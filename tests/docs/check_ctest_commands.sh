#!/usr/bin/env bash
# check_ctest_commands.sh CTEST BUILD_DIR FILE...
# Every `ctest ...` command written in the given Markdown files, in inline
# code or in a code block, is run with -N in BUILD_DIR and must select at
# least one test. A filter that matches no test name or label any more, or an
# inline command broken over two lines, is reported with its file and line.
set -uo pipefail
ctest=$1
build=$2
shift 2

# "ctest" as a word, then everything up to a closing backquote or the line end.
re='(^|[[:space:]`(])ctest(([[:space:]][^`]*)?)(`?)'
found=0
failed=0
for file in "$@"; do
  n=0
  while IFS= read -r line || [ -n "$line" ]; do
    n=$((n + 1))
    rest=$line
    while [[ $rest =~ $re ]]; do
      match=${BASH_REMATCH[0]}
      opened=${BASH_REMATCH[1]}
      args=${BASH_REMATCH[2]}
      closed=${BASH_REMATCH[4]}
      rest=${rest#*"$match"}
      where="$file:$n"
      found=$((found + 1))
      command="ctest${args%"${args##*[![:space:]]}"}"
      if [ "$opened" = '`' ] && [ -z "$closed" ]; then
        echo "$where: \`$command\` runs over the end of the line"
        failed=$((failed + 1))
        continue
      fi
      # xargs splits the arguments as a shell would, quotes included, without
      # expanding anything.
      argv=()
      if [[ $args =~ [^[:space:]] ]]; then
        if ! mapfile -d '' -t argv < <(printf '%s' "$args" | xargs printf '%s\0') || ((${#argv[@]} == 0)); then
          echo "$where: \`$command\` cannot be split into arguments"
          failed=$((failed + 1))
          continue
        fi
      fi
      listing=$(cd "$build" && "$ctest" -N "${argv[@]}" 2>&1)
      total=$(sed -n 's/^Total Tests: \([0-9]*\)$/\1/p' <<<"$listing")
      if [ -z "$total" ] || [ "$total" -eq 0 ]; then
        echo "$where: \`$command\` selects no test"
        failed=$((failed + 1))
      else
        echo "$where: \`$command\` selects $total"
      fi
    done
  done <"$file"
done

if ((found == 0)); then
  echo "no ctest command found in: $*"
  exit 1
fi
echo "commands: $found, failed: $failed"
((failed == 0))

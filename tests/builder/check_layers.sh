#!/usr/bin/env bash
# check_layers.sh FOLDER LAYER...: every file in the rooms of FOLDER (the
# builder) includes only files of its own room or of rooms in a lower layer,
# and no file includes itself again through others. Each LAYER names its
# rooms, bottom layer first; rooms of one layer include neither each other.
# Prints one line per fault ("file:line: what") and fails when there is one.
set -u
folder=${1%/}
shift
name=$(basename "$folder")

declare -A rank=()
level=0
for layer in "$@"; do
  for room in $layer; do rank[$room]=$level; done
  level=$((level + 1))
done

faults=0
fault() {
  echo "$1"
  faults=$((faults + 1))
}

declare -A edges=()  # file -> the builder files it includes, blank-separated
files=()
while IFS= read -r -d '' path; do
  file=${path#"$folder"/}
  case $file in
    CMakeLists.txt) continue ;;
    */*) ;;
    *) fault "$name/$file: a file outside the rooms"; continue ;;
  esac
  room=${file%%/*}
  if [[ -z ${rank[$room]+set} ]]; then
    fault "$name/$file: room $room is in no layer"
    continue
  fi
  files+=("$file")
  edges[$file]=""
  line=0
  while IFS= read -r text || [[ -n $text ]]; do
    line=$((line + 1))
    [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$name/([^\"]+)\" ]] || continue
    target=${BASH_REMATCH[1]}
    to=${target%%/*}
    where="$name/$file:$line: includes $name/$target"
    if [[ $target != */* || -z ${rank[$to]+set} ]]; then
      fault "$where, a room in no layer"
    elif ((rank[$to] > rank[$room])); then
      fault "$where, a room above $room"
    elif ((rank[$to] == rank[$room])) && [[ $to != "$room" ]]; then
      fault "$where, a room beside $room"
    fi
    [[ -f $folder/$target ]] && edges[$file]+=" $target"
  done <"$path"
done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) -print0 | sort -z)

# Include cycles: a depth-first walk that meets a file still on its path.
declare -A state=()  # 1 on the path, 2 done
path_=()
visit() {
  local file=$1 next
  state[$file]=1
  path_+=("$file")
  for next in ${edges[$file]-}; do
    if [[ ${state[$next]-} == 1 ]]; then
      local cycle="" i started=0
      for i in "${path_[@]}"; do
        [[ $i == "$next" ]] && started=1
        ((started)) && cycle+="$name/$i -> "
      done
      fault "${cycle}$name/$next: an include cycle"
    elif [[ -z ${state[$next]-} ]]; then
      visit "$next"
    fi
  done
  unset 'path_[${#path_[@]}-1]'
  state[$file]=2
}
for file in "${files[@]}"; do
  [[ -z ${state[$file]-} ]] && visit "$file"
done

echo "files: ${#files[@]}, faults: $faults"
((faults == 0))

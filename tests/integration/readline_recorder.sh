# Runs inside a terminal under test, as line_recorder.py does, but reads each line with bash's own
# line editor (GNU readline, as at a bash prompt): prints a line to select, then appends every
# line typed to the file named first, and notes every SIGINT it receives. Each line starts with
# the next line of the file named second already in the editor, and is noted as "<editing>".
out="$1"
mapfile -t starts < "$2"
trap 'echo "<SIGINT>" >> "$out"' INT
echo "alpha beta gamma"
echo "<ready>" >> "$out"
next=0
while true; do
  echo "<editing>" >> "$out"
  IFS= read -e -r -i "${starts[next]-}" -p '$ ' line || break
  next=$((next + 1))
  printf 'line:%s\n' "$line" >> "$out"
done

# Runs inside a terminal under test, as line_recorder.py does, but reads each line with bash's own
# line editor (GNU readline, as at a bash prompt): prints a line to select, then appends every
# line typed to the file named first, and notes every SIGINT it receives.
out="$1"
trap 'echo "<SIGINT>" >> "$out"' INT
echo "alpha beta gamma"
echo "<ready>" >> "$out"
while true; do
  IFS= read -e -r -p '$ ' line || break
  printf 'line:%s\n' "$line" >> "$out"
done

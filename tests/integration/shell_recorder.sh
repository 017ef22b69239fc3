# Runs inside a terminal under test: prints a line to select, then starts an interactive shell as
# a user has it at its prompt, which notes every line it accepts in the file named second, as
# "<prompt>" followed by the line. The shell is named first:
#   dash  no line editor of its own: the terminal's line discipline hands it each line, so a line
#         break in a paste is Enter; with -v it writes every line it reads, after its prompt, to
#         its error output, which goes to the file
#   bash  its own line editor (readline) with bracketed paste; bash_recorder.rc notes each line
#         from the history before every prompt
shell="$1"
record="$2"
echo "alpha beta gamma"
echo "<ready>" >> "$record"
case "$shell" in
  dash) PS1='<prompt>' exec dash -i -v 2>>"$record" ;;
  bash) KESTRO_RECORD="$record" exec bash --noprofile --rcfile "$(dirname "$0")/bash_recorder.rc" -i ;;
esac

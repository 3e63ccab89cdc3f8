# The recogniser's grammar, sourced by measure.sh and family-check.sh: any one of the phrases of
# phrases.txt, as the lower-case words without punctuation that its dictionary knows.
#   write_grammar PHRASES OUT.gram
write_grammar() {
  {
    echo "#JSGF V1.0;"
    echo "grammar clips;"
    printf "public <clip> = "
    grep -v '^#' "$1" | cut -d'|' -f3 | tr 'A-Z' 'a-z' | tr -d '.!?,' |
      paste -sd'|' | sed 's/|/ | /g'
    echo ";"
  } >"$2"
}

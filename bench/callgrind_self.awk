# Sums a callgrind profile (written with --compress-strings=no
# --compress-pos=no): the instructions spent in the functions of the
# objects whose path contains OBJECT, each function's own cost without what
# it calls, and the total of the run.
#
#   awk -v object=Korvane.so -f bench/callgrind_self.awk callgrind.out
#   -> "SELF TOTAL"
/^ob=/ { ob = substr($0, 4); next }
/^fn=/ { counted = index(ob, object) > 0; next }
/^calls=/ { call = 1; next }          # the next cost line is the call's, inclusive
/^[0-9+*-]/ {
  if (call) { call = 0; next }
  if (counted) self += $2
  next
}
/^(summary|totals):/ { total = $2 }
END { printf "%d %d\n", self, total }

# Turns a program's --help into the form help2man reads its SYNOPSIS from: "Usage:" with
# a capital, every further form of the command on an "or:" line, a synopsis wrapped over
# several lines joined into one, and a blank line after it. The rest passes unchanged.
NR == 1 {
    sub(/^[Uu]sage: */, "")
    prog = $1
    line = $0
    inUsage = 1
    next
}
inUsage && /^      / {
    text = $0
    sub(/^ +/, "", text)
    if (index(text, prog " ") == 1 || text == prog) {
        forms[++n] = line
        line = text
    } else {
        line = line " " text
    }
    next
}
inUsage {
    forms[++n] = line
    print "Usage: " forms[1]
    for (i = 2; i <= n; i++) print "  or: " forms[i]
    print ""
    inUsage = 0
    if ($0 == "") next
}
{ print }
END {
    if (inUsage) {
        forms[++n] = line
        print "Usage: " forms[1]
        for (i = 2; i <= n; i++) print "  or: " forms[i]
    }
}

#!/usr/bin/env bash
# Runs scripts/check-coroutines.sh on each fixture here. A line that ends in
# `// expect: TEXT` must be reported, with TEXT in its message; no other line may be.
# A fixture without expectations must pass. The fixtures' marker keeps them out of
# the check of the whole tree.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
check="${1:-$here/../../scripts/check-coroutines.sh}"
failed=0
for fixture in "$here"/*.cpp; do
    status=0
    output="$("$check" "$fixture")" || status=$?
    if ! perl -e '
        my ($fixture, $status, $output) = @ARGV;
        open(my $in, "<", $fixture) or die "$fixture: $!\n";
        my (%expected, %reported, @problems);
        while (<$in>) {
            $expected{$.} = $1 if m{//\s*expect:\s*(.*?)\s*$};
        }
        for (split /\n/, $output) {
            my ($line, $message) = /^\Q$fixture\E:(\d+): (.*)$/ or do { push @problems, "unexpected output: $_"; next };
            push @{$reported{$line}}, $message;
        }
        for my $line (sort { $a <=> $b } keys %expected) {
            my $messages = $reported{$line} || [];
            push @problems, "line $line: not reported (expected \"$expected{$line}\")" unless @$messages;
            for my $message (@$messages) {
                push @problems, "line $line: \"$message\" does not say \"$expected{$line}\""
                    unless index($message, $expected{$line}) >= 0;
            }
        }
        push @problems, map { "line $_: reported but not expected: @{$reported{$_}}" } grep { !exists $expected{$_} } sort { $a <=> $b } keys %reported;
        my $want = %expected ? 1 : 0;
        push @problems, "exit status $status, expected $want" if $status != $want;
        print "$fixture: $_\n" for @problems;
        exit(@problems ? 1 : 0);
    ' "$fixture" "$status" "$output"; then
        failed=1
    fi
done
# The whole tree's run leaves the fixtures out.
skipped="$("$check" --skip-fixtures "$here"/*.cpp)" || { echo "fixtures not skipped: $skipped"; failed=1; }
[[ $failed -eq 0 ]] && echo "check-coroutines: every fixture as expected"
exit $failed

#!/usr/bin/env bash
# Checks the coroutine rule of link/readme.md ("Coroutines") over the C++ sources and
# prints one line per finding, "file:line: what is wrong"; exits 1 when there is one.
#
#   scripts/check-coroutines.sh            the program's source folders
#   scripts/check-coroutines.sh FILE...    just these files (the check's own tests)
#   scripts/check-coroutines.sh --skip-fixtures FILE...   these, less the test inputs
#
# What it finds, after comments, string and character literals and preprocessor
# lines are blanked out (line numbers stay):
#
# 1. A co_await that is neither a whole statement (`co_await x;`) nor the initialiser
#    of a named local written with `=` (`const auto r = co_await x;`). A statement is
#    judged whole, across lines: from the `;`, `{` or `}` before it to the `;` after it,
#    with the brackets in between matched, so a co_await in a for header, an if with
#    an init-statement or a call's arguments is inside brackets and caught. A leading
#    `if (...)`, `else`, `case x:`, label, ... belongs to the statement before it.
# 2. A function that returns `QCoro::Task<...>` and takes a parameter by reference
#    (`&` or `&&` outside template arguments and default values), in declarations and
#    definitions, signatures over several lines too, and lambdas with
#    `-> QCoro::Task<...>` (their captures are not parameters).
# 3. A detached task: an expression statement that calls a task and drops what it
#    returns (`start();`, `(void)start();`, `if (x) peer_->start();`), or a lambda
#    returning a task that is called on the spot or through the local it was stored
#    in. A call counts as a task's when the class it is made on declares a task of
#    that name (in the scanned files): the object's declared type (`transfer_.clear()`,
#    `parts_.session.confirm(...)`, `owner().ask()`), the class named (`X::start()`),
#    the class whose member function holds the call (`start()`, `this->start()`), or
#    a free function's declaration.
#
# Limits, all on the side of silence:
# - The task type is recognised as written `QCoro::Task`; an alias, `using namespace
#   QCoro` or `auto f()` without a trailing return type hides a declaration.
# - Types are read from declarations, not resolved by scope: an object's type is the
#   one its name is declared with in the same file or its header (else anywhere in
#   the scanned files); an object declared with `auto`, reached through anything but
#   a name, a call or a subscript, or whose task is inherited, is not followed. A free
#   task whose name is also declared as a plain function (`void run();`) is not
#   checked; a declaration with one unnamed parameter (`void run(int);`) reads like a
#   variable and does not count as one. Calls qualified with `std::` never count.
# - A task kept in a variable that goes out of scope unawaited, a call that goes on
#   after the task (`start().then(...);`), a task-returning std::function called as
#   a statement, and tasks started by macros are not seen.
# - Brackets are matched as written; `<` and `>` count as template brackets only in
#   declarations and right before a call.
# - link/DetachedTask.h is the helper that detaches tasks; its own detached call is
#   allowed. A file that carries the line `// check-coroutines: fixture` is one of
#   the check's test inputs and is skipped unless named on the command line.
#
# Needs only bash and perl.
set -euo pipefail
script="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
if [[ $# -eq 0 ]]; then
    cd "$(dirname "$script")/.."
    folders=(app ui link firmware display memory recorder preview cli sim tests bench fuzz)
    mapfile -t files < <(find "${folders[@]}" \( -type d -name 'build*' -prune \) -o \
        -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' \) -print | LC_ALL=C sort)
    exec perl -x "$script" --skip-fixtures "${files[@]}"
fi
exec perl -x "$script" "$@"

#!perl
use strict;
use warnings;
use feature 'state';

my $skip_fixtures = 0;
if (@ARGV && $ARGV[0] eq '--skip-fixtures') {
    $skip_fixtures = 1;
    shift @ARGV;
}

# Balanced brackets as regular expressions (comments and literals are gone by then).
my $parens = qr/(\((?:[^()]++|(?-1))*\))/;
my $angles = qr/(<(?:[^<>;{}]++|(?-1))*>)/;
my $task_type = qr/\bQCoro\s*::\s*Task\s*(?:$angles)?/;
my $qualified = qr/[A-Za-z_]\w*(?:\s*::\s*[A-Za-z_]\w*)*/;
my $type_name = qr/(?:::\s*)?$qualified(?:\s*$angles)?(?:\s*::\s*[A-Za-z_]\w*(?:\s*$angles)?)*/;
my $keywords = qr/(?:return|co_return|co_await|co_yield|else|case|default|throw|new|delete|sizeof|goto|do|if|while|for|switch|try|catch|using|typedef|namespace|operator)/;
# `const auto r`, `std::optional<Outcome> refusal`, `auto&& [a, b]`: a type and a name.
my $declarator = qr/(?:(?:const|constexpr|static|thread_local|volatile)\s+)*(?!$keywords\b)$type_name(?:\s+const)?
                    (?:\s*[&*]+\s*|\s+)(?:[A-Za-z_]\w*|\[[\w\s,]*\])/x;
# What may come before a function's name in its declaration; the return type must
# not be a keyword (`return run(x);` is a call).
my $specifiers = qr{(?:(?:template\s*$angles|(?:virtual|static|inline|constexpr|consteval|explicit|friend|extern|[A-Z][A-Z0-9_]+)\b|\[\[\w+\]\])\s*)*};
my $return_type = qr/(?:const\s+)?(?!$keywords\b)$type_name(?:\s+const)?\s*[&*]*/;

my (@findings, %task_names, %other_names);

my @sources;
for my $path (@ARGV) {
    open(my $in, '<', $path) or die "check-coroutines: cannot read $path: $!\n";
    local $/;
    my $text = <$in>;
    close $in;
    next if $skip_fixtures && $text =~ m{^//\s*check-coroutines:\s*fixture\b}m;
    my $code = blank_non_code($text);
    push @sources, {path => $path, code => $code, lines => line_starts($code), pairs => bracket_pairs($code)};
}

collect_task_names($_) for @sources;
for my $source (@sources) {
    check_awaits($source);
    check_reference_parameters($source);
    check_detached_calls($source) unless $source->{path} =~ m{(?:^|/)link/DetachedTask\.h$};
}

my %seen;
for my $finding (sort { $a->[0] cmp $b->[0] || $a->[1] <=> $b->[1] || $a->[2] cmp $b->[2] } @findings) {
    my $line = "$finding->[0]:$finding->[1]: $finding->[2]";
    print "$line\n" unless $seen{$line}++;
}
exit(@findings ? 1 : 0);

# --- reading the code -------------------------------------------------------------

# Comments, literals and preprocessor lines become spaces; newlines stay, so offsets
# keep their line. String literals keep their quotes as a token of their own.
sub blank_non_code {
    my ($text) = @_;
    $text =~ s{
        //[^\n]*
      | /\*.*?\*/
      | (?:u8|u|U|L)?R"([^()\\\s]{0,16})\(.*?\)\1"
      | (?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*"
      | (?<![\w'])(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)+'
    }{blank_keeping_quotes($&)}gsex;
    $text =~ s{^[ \t]*\#(?:[^\n]*\\\n)*[^\n]*}{blank($&)}gme;
    return $text;
}

sub blank {
    my ($s) = @_;
    $s =~ s/[^\n]/ /g;
    return $s;
}

sub blank_keeping_quotes {
    my ($s) = @_;
    return blank($s) if $s =~ m{^/[/*]};
    my $quote = $s =~ /'$/ ? "'" : '"';
    my $b = blank($s);
    substr($b, 0, 1) = $quote;
    substr($b, -1, 1) = $quote;
    return $b;
}

sub line_starts {
    my ($code) = @_;
    my @starts = (0);
    push @starts, pos($code) while $code =~ /\n/g;
    return \@starts;
}

sub line_of {
    my ($source, $offset) = @_;
    my $starts = $source->{lines};
    my ($low, $high) = (0, $#$starts);
    while ($low < $high) {
        my $mid = int(($low + $high + 1) / 2);
        if ($starts->[$mid] <= $offset) { $low = $mid } else { $high = $mid - 1 }
    }
    return $low + 1;
}

# Offset of each bracket => offset of its partner, for (), [] and {}.
sub bracket_pairs {
    my ($code) = @_;
    my (%pairs, @open);
    while ($code =~ /([()\[\]{}])/g) {
        my $at = pos($code) - 1;
        if ($1 =~ /[(\[{]/) {
            push @open, $at;
        } elsif (@open) {
            my $opener = pop @open;
            $pairs{$opener} = $at;
            $pairs{$at} = $opener;
        }
    }
    return \%pairs;
}

sub report {
    my ($source, $offset, $message) = @_;
    push @findings, [$source->{path}, line_of($source, $offset), $message];
}

sub squeeze {
    my ($s) = @_;
    $s =~ s/\s+/ /g;
    $s =~ s/^ | $//g;
    return $s;
}

# --- statements -----------------------------------------------------------------

# The innermost bracket left open before $at, or -1 at file level.
sub enclosing_opener {
    my ($source, $at) = @_;
    my ($code, $pairs) = @$source{qw(code pairs)};
    for (my $i = $at - 1; $i >= 0; --$i) {
        my $c = substr($code, $i, 1);
        if ($c =~ /[)\]}]/) {
            return -1 unless defined $pairs->{$i};
            $i = $pairs->{$i};
        } elsif ($c =~ /[(\[{]/) {
            return $i;
        }
    }
    return -1;
}

# Where the statement holding $at begins: just after the `;` or `}` before it, or
# after the bracket it sits in ($opener, -1 at file level).
sub statement_start {
    my ($source, $at, $opener) = @_;
    my ($code, $pairs) = @$source{qw(code pairs)};
    for (my $i = $at - 1; $i > $opener; --$i) {
        my $c = substr($code, $i, 1);
        return $i + 1 if $c eq ';' || $c eq '}';
        $i = $pairs->{$i} if $c =~ /[)\]]/ && defined $pairs->{$i};
    }
    return $opener + 1;
}

sub previous_token {
    my ($code, $at) = @_;
    my $before = substr($code, 0, $at);
    return $1 if $before =~ /(\w+|->|\S)\s*$/;
    return '';
}

# A `{` that opens a block (function or lambda body, compound statement), not a
# braced initialiser.
sub opens_block {
    my ($source, $brace) = @_;
    my $code = $source->{code};
    my $before = previous_token($code, $brace);
    return 1 if $before =~ /^(?:|;|\{|\}|\)|\]|:)$/;
    return 1 if $before =~ /^(?:else|do|try|const|mutable|noexcept|override|final|volatile)$/;
    return 1 if $before =~ /^(?:namespace|struct|class|union|enum)$/;
    if ($before =~ /^\w+$|^>$/) {
        # A trailing return type (`-> QCoro::Task<bool> {`) or a type's name
        # (`struct State {`, `class X : public Y {`).
        my $head = substr($code, 0, $brace);
        return 1 if $head =~ /->\s*$type_name\s*[&*]*\s*$/;
        return 1 if $head =~ /\b(?:struct|class|union|enum(?:\s+class)?|namespace)\b[^;{}()=]*$/;
    }
    return 0;
}

# Takes off what leads a statement without being part of it: `if (...)`, `else`,
# `case x:`, labels.
sub strip_statement_head {
    my ($text) = @_;
    while (1) {
        next if $text =~ s/^\s*(?:else|do|try)\b//;
        next if $text =~ s/^\s*(?:if|while|for|switch)\s*(?:constexpr\s*)?$parens//;
        next if $text =~ s/^\s*case\b(?:[^:]|::)*:(?!:)//;
        next if $text =~ s/^\s*default\s*:(?!:)//;
        next if $text =~ s/^\s*(?!$keywords\b)[A-Za-z_]\w*\s*:(?!:)//;
        last;
    }
    return squeeze($text);
}

# --- 1. where co_await stands ----------------------------------------------------

sub check_awaits {
    my ($source) = @_;
    my $code = $source->{code};
    while ($code =~ /\bco_await\b/g) {
        my $at = pos($code) - length('co_await');
        my $problem = await_problem($source, $at);
        report($source, $at, "$problem; await as a whole statement or into a named local first") if $problem;
    }
}

sub await_problem {
    my ($source, $at) = @_;
    my $code = $source->{code};
    my $opener = enclosing_opener($source, $at);
    if ($opener >= 0 && substr($code, $opener, 1) ne '{') {
        return bracketed_await($source, $opener);
    }
    if ($opener >= 0 && !opens_block($source, $opener)) {
        return 'co_await inside a braced initialiser';
    }
    my $start = statement_start($source, $at, $opener);
    my $head = strip_statement_head(substr($code, $start, $at - $start));
    my $problem = head_problem($head);
    return $problem if $problem;
    my $end = skip_operand($source, $at + length('co_await'));
    my $rest = substr($code, $end, 200);
    return undef if $rest =~ /^\s*;/;
    return 'co_await inside a condition (&&, ||, ?:)' if $rest =~ /^\s*(?:&&|\|\||\?)/;
    return 'co_await inside a larger expression';
}

# What is wrong with the text a co_await follows in its statement; undef when it is
# nothing or a named local's `=`.
sub head_problem {
    my ($head) = @_;
    return undef if $head eq '';
    return undef if $head =~ /^$declarator\s*=$/;
    return 'co_await inside co_return' if $head =~ /\bco_return\b/;
    return 'co_await inside return' if $head =~ /\breturn\b/;
    return 'co_await inside a condition (&&, ||, ?:)' if $head =~ /(?:&&|\|\||\?|[^:]:|\b(?:and|or))$/;
    return 'co_await assigned to an existing variable or member' if $head =~ /(?:[^=!<>]|<<|>>)=$/;
    return 'co_await inside a larger expression';
}

# A co_await inside () or []: says which construct holds it, the outermost one that
# is a condition or a for header, else the innermost bracket.
sub bracketed_await {
    my ($source, $opener) = @_;
    my $code = $source->{code};
    my $innermost;
    for (my $o = $opener; $o >= 0 && substr($code, $o, 1) ne '{'; $o = enclosing_opener($source, $o)) {
        my $before = previous_token($code, $o);
        my $kind = substr($code, $o, 1);
        my $what =
            $kind eq '[' ? 'co_await inside a subscript or capture'
          : $before eq 'for' ? 'co_await inside a for header'
          : $before =~ /^(?:if|while|switch)$/ ? "co_await inside the condition of $before"
          : $before =~ /^(?:\w+|>|\)|\])$/ && $before !~ /^$keywords$/ ? "co_await inside a call's arguments"
          : 'co_await inside parentheses';
        return $what if $before =~ /^(?:for|if|while|switch)$/;
        $innermost //= $what;
    }
    return $innermost;
}

# The end of the unary expression that starts at $at (what co_await applies to).
sub skip_operand {
    my ($source, $at) = @_;
    my ($code, $pairs) = @$source{qw(code pairs)};
    pos($code) = $at;
    $code =~ /\G\s*(?:(?:co_await\b|\+\+|--|[*&!~+-](?![=&|]))\s*)*/gc;
    my $i = pos($code);
    my $c = substr($code, $i, 1);
    if ($c eq '(' && defined $pairs->{$i}) {
        $i = $pairs->{$i} + 1;
    } elsif ($c eq '[' && defined $pairs->{$i}) {
        $i = skip_lambda($source, $i);
    } else {
        pos($code) = $i;
        return $i unless $code =~ /\G(?:$qualified|\d[\w'.]*|"\s*"|'\s*')/gc;
        $i = pos($code);
        $i = skip_template_arguments($code, $i);
    }
    while (1) {
        pos($code) = $i;
        $code =~ /\G\s*/gc;
        my $j = pos($code);
        my $next = substr($code, $j, 2);
        if ($next =~ /^[(\[{]/ && defined $pairs->{$j}) {
            $i = $pairs->{$j} + 1;
        } elsif ($next eq '->' || ($next =~ /^\.[^.]/)) {
            pos($code) = $j + ($next eq '->' ? 2 : 1);
            last unless $code =~ /\G\s*(?:template\s+)?~?[A-Za-z_]\w*/gc;
            $i = skip_template_arguments($code, pos($code));
        } elsif ($next eq '++' || $next eq '--') {
            $i = $j + 2;
        } else {
            last;
        }
    }
    return $i;
}

# After a name: `<...>` counts as template arguments when a call, `::` or `{` follows.
sub skip_template_arguments {
    my ($code, $at) = @_;
    pos($code) = $at;
    return $at unless $code =~ /\G\s*$angles(?=\s*(?:\(|::|\{))/gc;
    return pos($code);
}

sub skip_lambda {
    my ($source, $bracket) = @_;
    my ($code, $pairs) = @$source{qw(code pairs)};
    for (my $i = $pairs->{$bracket} + 1; $i < length($code); ++$i) {
        my $c = substr($code, $i, 1);
        return $pairs->{$i} + 1 if $c eq '{' && defined $pairs->{$i};
        return $i if $c =~ /[;)\]}]/;
        $i = $pairs->{$i} if $c =~ /[(\[]/ && defined $pairs->{$i};
    }
    return length($code);
}

# --- 2. reference parameters ---------------------------------------------------------

sub check_reference_parameters {
    my ($source) = @_;
    my ($code, $pairs) = @$source{qw(code pairs)};
    while ($code =~ /$task_type\s*(?<name>(?:::\s*)?$qualified)\s*\(/g) {
        my ($name, $open) = ($+{name}, pos($code) - 1);
        next if $name =~ /^$keywords$/;
        $name = squeeze($name);
        check_parameters($source, $open, $name);
        pos($code) = $open + 1;
    }
    while ($code =~ /->\s*$task_type/g) {
        my $arrow = $-[0];
        my $head = substr($code, 0, $arrow);
        next unless $head =~ /\)\s*(?:(?:mutable|noexcept|constexpr|consteval|static|const|override|final)\s*(?:$parens\s*)?)*$/;
        my $close = $-[0];
        my $open = $pairs->{$close};
        next unless defined $open;
        my $before = previous_token($code, $open);
        my $name = $before eq ']' ? 'a lambda' : $before;
        check_parameters($source, $open, $name);
    }
}

sub check_parameters {
    my ($source, $open, $name) = @_;
    my ($code, $pairs) = @$source{qw(code pairs)};
    my $close = $pairs->{$open};
    return unless defined $close;
    for my $parameter (split_parameters($code, $open + 1, $close)) {
        my ($offset, $text) = @$parameter;
        next unless has_reference($text);
        my $shown = squeeze($text);
        report($source, $offset,
               "coroutine $name takes `$shown` by reference; take it by value (a pointer for an object the caller owns)");
    }
}

# The parameters between two offsets, split at top-level commas: [offset, text].
sub split_parameters {
    my ($code, $from, $to) = @_;
    my (@parameters, $depth);
    my $start = $from;
    $depth = 0;
    for (my $i = $from; $i <= $to; ++$i) {
        my $c = $i == $to ? ',' : substr($code, $i, 1);
        if ($c =~ /[(\[{<]/) {
            ++$depth;
        } elsif ($c =~ /[)\]}>]/) {
            --$depth if $depth > 0;
        } elsif ($c eq ',' && $depth == 0) {
            my $text = substr($code, $start, $i - $start);
            if ($text =~ /\S/) {
                $text =~ /^(\s*)/;
                push @parameters, [$start + length($1), $text];
            }
            $start = $i + 1;
        }
    }
    return @parameters;
}

# `T& x`, `const T &`, `T&& x`, `Args&&... args`; not `&x` (an argument), nor a `&`
# inside template arguments, a function type or a default value.
sub has_reference {
    my ($text) = @_;
    $text =~ s/=.*//s;
    my $depth = 0;
    for my $i (0 .. length($text) - 1) {
        my $c = substr($text, $i, 1);
        if ($c =~ /[(\[{<]/) { ++$depth }
        elsif ($c =~ /[)\]}>]/) { --$depth if $depth > 0 }
        elsif ($c eq '&' && $depth == 0) { return substr($text, 0, $i) =~ /[\w>*)]\s*$/ }
    }
    return 0;
}

# --- 3. detached tasks ---------------------------------------------------------------
#
# A call is taken for a task's only when its name is one the called class declares as
# a task: the class is the object's declared type (`transfer_.clear()`, `session->x()`,
# `session().x()`), the one named (`Class::x()`), the one whose member function the
# call is in (`x()`, `this->x()`), or none for a free function. Names alone would take
# every `list.clear()` for a task's `clear()`.

sub collect_task_names {
    my ($source) = @_;
    my ($code, $pairs) = @$source{qw(code pairs)};
    $source->{classes} = class_scopes($source);
    while ($code =~ /$task_type\s*(?:::\s*)?(?:(?<class>$qualified)\s*::\s*)?(?<name>[A-Za-z_]\w*)\s*\(/g) {
        my ($class, $name) = ($+{class}, $+{name});
        next if $name =~ /^$keywords$/;
        add_task($source, $-[0], $class, $name);
    }
    # `auto name(...) -> QCoro::Task<...>` and `auto name = [...](...) -> QCoro::Task<...>`.
    while ($code =~ /->\s*$task_type/g) {
        my $arrow = $-[0];
        next unless substr($code, 0, $arrow) =~ /\)\s*(?:(?:mutable|noexcept|constexpr|consteval|static|const)\s*)*$/;
        my $open = $pairs->{$-[0]};
        next unless defined $open;
        my $before = substr($code, 0, $open);
        if ($before =~ /(?:(?<class>$qualified)\s*::\s*)?(?<name>[A-Za-z_]\w*)\s*$/ && $+{name} !~ /^$keywords$/) {
            add_task($source, $open, $+{class}, $+{name});
        } elsif ($before =~ /\]\s*$/ && defined $pairs->{$-[0]}) {
            my $capture = $pairs->{$-[0]};
            $source->{task_lambdas}{$1} = 1
                if substr($code, 0, $capture) =~ /\bauto\s*&{0,2}\s*([A-Za-z_]\w*)\s*=\s*$/;
        }
    }
    # Free functions of a task's name with another return type: a plain call of that
    # name cannot be told from the task's.
    while ($code =~ /(?:^|[;{}]|\b(?:public|protected|private)\s*:)\s*$specifiers(?<type>$return_type)\s+(?:$qualified\s*::\s*)?~?(?<name>[A-Za-z_]\w*)\s*(?=\()/gm) {
        my ($type, $name, $open) = ($+{type}, $+{name}, pos($code));
        next if $type =~ /\bQCoro\s*::\s*Task\b/;
        next unless looks_like_parameter_list($code, $pairs, $open);
        $other_names{$name} = 1;
    }
}

# A task declared at $at: a member of the class named or of the class body it is
# in, else a free function.
sub add_task {
    my ($source, $at, $class, $name) = @_;
    $class = defined $class ? last_name($class) : class_at($source->{classes}, $at);
    $task_names{$class}{$name} = 1;
}

sub last_name {
    my ($qualified_name) = @_;
    $qualified_name =~ /(\w+)\s*$/;
    return $1;
}

# [start, end, class] for every class body and every member function body written
# outside its class (`Type Class::name(...) ... {`).
sub class_scopes {
    my ($source) = @_;
    my ($code, $pairs) = @$source{qw(code pairs)};
    my @scopes;
    while ($code =~ /\b(?<!enum\s)(?:class|struct)\s+(?:[A-Z][A-Z0-9_]*\s+)?(\w+)(?!\s*[>,=])[^;{}()=]*\{/g) {
        my $open = pos($code) - 1;
        push @scopes, [$open, $pairs->{$open}, $1] if defined $pairs->{$open};
    }
    while ($code =~ /(\w+)\s*::\s*~?\w+\s*\(/g) {
        my ($class, $open) = ($1, pos($code) - 1);
        my $body = function_body($source, $open);
        push @scopes, [$body, $pairs->{$body}, $class] if defined $body;
    }
    return \@scopes;
}

# The `{` of the body that follows a function's parameter list, past qualifiers, a
# trailing return type and a constructor's initialisers; undef for a call.
sub function_body {
    my ($source, $open) = @_;
    my ($code, $pairs) = @$source{qw(code pairs)};
    my $close = $pairs->{$open};
    return undef unless defined $close;
    pos($code) = $close + 1;
    $code =~ /\G(?:\s*(?:(?:const|noexcept|override|final|mutable|volatile)\b|&&?))*\s*(?:->\s*$type_name\s*[&*]*)?\s*/gc;
    if ($code =~ /\G:(?!:)/gc) {
        while ($code =~ /\G\s*$qualified\s*(?:$angles)?\s*(?=[({])/gc) {
            my $group = pos($code);
            return undef unless defined $pairs->{$group};
            pos($code) = $pairs->{$group} + 1;
            last unless $code =~ /\G\s*,/gc;
        }
        $code =~ /\G\s*/gc;
    }
    my $at = pos($code);
    return substr($code, $at, 1) eq '{' && defined $pairs->{$at} ? $at : undef;
}

# The class whose body (or member function body) holds $at; '' outside any.
sub class_at {
    my ($scopes, $at) = @_;
    my ($class, $start) = ('', -1);
    for my $scope (@$scopes) {
        ($class, $start) = ($scope->[2], $scope->[0]) if $scope->[0] < $at && $at < $scope->[1] && $scope->[0] > $start;
    }
    return $class;
}

# `name`'s declared types, as the words in them, from the declarations of variables,
# members, parameters and functions called so: those of the file and its header
# first, else those of every scanned file.
sub declared_types {
    my ($source, $name) = @_;
    my $near = $source->{near_declarations} //= declarations(grep { same_stem($_, $source) } @sources);
    return $near->{$name} if $near->{$name};
    state $all = declarations(@sources);
    return $all->{$name} || {};
}

sub same_stem {
    my ($other, $source) = @_;
    (my $other_stem = $other->{path}) =~ s/\.\w+$//;
    (my $stem = $source->{path}) =~ s/\.\w+$//;
    return $other_stem eq $stem;
}

sub declarations {
    my %types;
    for my $source (@_) {
        my $code = $source->{code};
        while ($code =~ /(?<![\w:.>])(?<type>(?:const\s+)?$type_name)(?:\s+const)?(?:\s*[&*]+\s*|\s+)(?<name>[A-Za-z_]\w*)\s*(?=[;,=)\[{(:])/g) {
            my ($type, $name) = ($+{type}, $+{name});
            next if $type =~ /^$keywords$/;
            $types{$name}{$_} = 1 for $type =~ /\w+/g;
        }
    }
    return \%types;
}

sub check_detached_calls {
    my ($source) = @_;
    my ($code, $pairs) = @$source{qw(code pairs)};
    my %names = map { %$_ } values %task_names;
    %names = (%names, %{$source->{task_lambdas} || {}});
    if (%names) {
        my $alternatives = join('|', map { quotemeta } sort keys %names);
        while ($code =~ /\b($alternatives)\b(?=\s*(?:$angles\s*)?\()/g) {
            my ($name, $at) = ($1, $-[0]);
            pos($code) = $at + length($name);
            my $call = $code;
            pos($call) = pos($code);
            $call =~ /\G\s*(?:$angles\s*)?/gc;
            my $open = pos($call);
            next unless defined $pairs->{$open} && is_task_call($source, $at, $name);
            my $start = call_chain_start($source, $at);
            next if $start < 0;
            report_if_dropped($source, $start, $pairs->{$open} + 1, "the task $name() starts here and nobody awaits it");
        }
    }
    # A lambda returning a task, called where it is written.
    while ($code =~ /->\s*$task_type\s*\{/g) {
        my $body = pos($code) - 1;
        my $head = substr($code, 0, $-[0]);
        next unless $head =~ /\]\s*(?:$parens)?\s*(?:(?:mutable|noexcept|constexpr|consteval|static)\s*)*$/;
        my $bracket = $-[0];
        next unless defined $pairs->{$bracket} && defined $pairs->{$body};
        my $capture = $pairs->{$bracket};
        pos($code) = $pairs->{$body} + 1;
        next unless $code =~ /\G\s*\(/gc;
        my $open = pos($code) - 1;
        next unless defined $pairs->{$open};
        report_if_dropped($source, $capture, $pairs->{$open} + 1, 'this lambda\'s task starts here and nobody awaits it');
        pos($code) = $body + 1;
    }
}

# Whether the call of `name` at $at is to a task, by the class it is called on.
sub is_task_call {
    my ($source, $at, $name) = @_;
    my $code = $source->{code};
    my $before = substr($code, 0, $at);
    my @classes;
    if ($before =~ /(?<object>\w+)\s*(?:$angles\s*)?::\s*$/) {
        my $object = $+{object};
        return 0 if $object eq 'std';
        return 1 if $task_names{$object}{$name};
        return $task_names{''}{$name} && !$other_names{$name};
    } elsif ($before =~ /(?:\.|->)\s*$/) {
        my $object = object_name($source, $-[0]);
        return 0 unless defined $object;
        @classes = $object eq 'this' ? (class_at($source->{classes}, $at)) : keys %{declared_types($source, $object)};
    } else {
        return 1 if $source->{task_lambdas}{$name};
        return 1 if $task_names{class_at($source->{classes}, $at)}{$name};
        return $task_names{''}{$name} && !$other_names{$name};
    }
    return scalar grep { $task_names{$_}{$name} } grep { $_ ne '' } @classes;
}

# The name an object expression ending at $end stands for: `a` in `a.`, `x.a->`,
# `a().`, `a[0].`; undef for anything else.
sub object_name {
    my ($source, $end) = @_;
    my ($code, $pairs) = @$source{qw(code pairs)};
    my $object = substr($code, 0, $end);
    return $1 if $object =~ /(\w+)\s*$/;
    return undef unless $object =~ /[)\]]\s*$/ && defined $pairs->{$-[0]};
    return $1 if substr($code, 0, $pairs->{$-[0]}) =~ /(\w+)\s*$/;
    return undef;
}

# `()` or parameters with a type and a name (`QString path`, `const T& x`); a single
# word or an expression reads as a variable's initialiser.
sub looks_like_parameter_list {
    my ($code, $pairs, $open) = @_;
    my $close = $pairs->{$open};
    return 0 unless defined $close;
    my @parameters = split_parameters($code, $open + 1, $close);
    return 1 unless @parameters;
    for my $parameter (@parameters) {
        my $text = $parameter->[1];
        $text =~ s/=.*//s;
        return 1 if $text =~ /^\s*$declarator\s*(?:\[[^\]]*\])?\s*$/ || $text =~ /^\s*\.\.\.\s*$/;
    }
    return 0;
}

# The start of `a.b->c().name` for the name at $at; -1 for `std::name` and for member
# access through something that is not a name or a call.
sub call_chain_start {
    my ($source, $at) = @_;
    my ($code, $pairs) = @$source{qw(code pairs)};
    return -1 if substr($code, 0, $at) =~ /\bstd\s*::\s*$/;
    my $start = $at;
    while (substr($code, 0, $start) =~ /(::|\.|->)\s*$/) {
        my ($joint, $kind) = ($-[0], $1);
        my $object = substr($code, 0, $joint);
        if ($object =~ /([A-Za-z_]\w*)\s*$/) {
            $start = $-[1];
        } elsif ($object =~ /[)\]]\s*$/ && defined $pairs->{$-[0]}) {
            $start = $pairs->{$-[0]};
            # The name called before `(...)` or indexed before `[...]`.
            $start = $-[1] if substr($code, 0, $start) =~ /([A-Za-z_]\w*)\s*$/;
        } else {
            return $kind eq '::' ? $joint : -1;
        }
    }
    return $start;
}

sub report_if_dropped {
    my ($source, $start, $end, $message) = @_;
    my $code = $source->{code};
    return unless substr($code, $end) =~ /^\s*;/;
    my $opener = enclosing_opener($source, $start);
    return if $opener >= 0 && substr($code, $opener, 1) ne '{';
    return if $opener >= 0 && !opens_block($source, $opener);
    my $from = statement_start($source, $start, $opener);
    my $head = strip_statement_head(substr($code, $from, $start - $from));
    return unless $head eq '' || $head =~ /^\(\s*void\s*\)$/;
    report($source, $start, "$message; await it, or start it through StartDetached (link/DetachedTask.h)");
}

#!/usr/bin/perl
# check-docs.pl [ROOT]: checks README.md, CONTRIBUTING.md and docs/*.md of the
# repository at ROOT (by default the one this test is in) against the repository, and
# names the file and line of everything that has drifted:
#   - a relative link or image to a file the repository lacks (in a git
#     checkout, one git does not track), or whose #anchor names no heading of
#     the Markdown file it points to;
#   - `--preset NAME` after cmake, cmake --build, cmake --workflow, ctest or
#     cpack (or alone) where CMakePresets.json has no such configure, build,
#     workflow, test or package preset (an upper-case NAME is a placeholder);
#   - a path under tools/ that the repository lacks;
#   - a release's file name with a version other than CMakeLists.txt's
#     project(VERSION) (the docs write VERSION).
# Exits 1 after listing them all, 0 when there is nothing to say.
#
# Perl, which dpkg-dev brings to every machine that runs the suite, rather
# than Debian's linkchecker: that checks links but not their anchors to
# Markdown headings, and none of the other checks, which need these same
# files read line by line anyway.
use strict;
use warnings;
use utf8;
use Cwd qw(abs_path);
use File::Basename qw(dirname);
use JSON::PP qw(decode_json);

my $root = shift // dirname(abs_path($0)) . '/../..';
chdir $root or die "check-docs: no folder $root: $!\n";
binmode STDOUT, ':encoding(UTF-8)';

open my $cmake, '<', 'CMakeLists.txt' or die "check-docs: no CMakeLists.txt in $root: $!\n";
my ($version) = do { local $/; <$cmake> } =~ /project\(\s*velmora\s+VERSION\s+(\S+)/
    or die "check-docs: CMakeLists.txt's project() names no VERSION\n";

my @problems;
sub problem { push @problems, sprintf '%s:%d: %s', @_ }

# The visible presets of CMakePresets.json and the files it includes, by
# kind. Not cmake --list-presets: that adds the user's own untracked
# CMakeUserPresets.json, and drops presets whose condition fails on this host.
my %presets;
my @kinds = qw(configure build test package workflow);
sub read_presets {
    my ($file) = @_;
    open my $in, '<', $file or die "check-docs: cannot read $file: $!\n";
    my $json = eval { decode_json(do { local $/; <$in> }) } or die "check-docs: $file: $@";
    for my $kind (@kinds) {
        $presets{$kind}{ $_->{name} } = 1
            for grep { !$_->{hidden} } @{ $json->{"${kind}Presets"} // [] };
    }
    read_presets(m{^/} ? $_ : dirname($file) . "/$_") for @{ $json->{include} // [] };
}
read_presets('CMakePresets.json');

# In a git checkout, the repository's files are those git tracks (and the
# folders above them), not an ignored build/ or a user's untracked file. A
# source tarball (git archive) holds tracked files alone, and a Debian root's
# copy has no git (the host's passes have asked it): there the folder is
# taken as it is. A checkout whose git fails is an error.
my $git = -e '.git' && !system('command -v git >/dev/null');
my %tracked;
for my $path ($git ? split(/\0/, `git ls-files -z`) : ()) {
    utf8::decode($path);  # as the docs' links are
    do { $tracked{$path} = 1 } while $path =~ s{/[^/]*$}{};
}
die "check-docs: git ls-files failed in $root\n" if $git && $?;
my $untracked = $git ? ' tracked by git' : '';
sub in_repo { my ($path) = @_; $path =~ s{/+$}{}; $git ? $tracked{$path} : -e $path }

my @docs = ('README.md', 'CONTRIBUTING.md', sort glob('docs/*.md'));

# read_doc FILE: its lines, and for each whether it is code (fenced, or an
# indented block after a blank line).
my %cache;
sub read_doc {
    my ($file) = @_;
    return $cache{$file} if $cache{$file};
    open my $in, '<:encoding(UTF-8)', $file or die "check-docs: cannot read $file: $!\n";
    my @lines = <$in>;
    chomp @lines;
    my (@code, $fenced, $indented);
    my $blank = 1;
    for my $line (@lines) {
        if ($line =~ /^\s*(```|~~~)/) {
            $fenced = !$fenced;
            push @code, 1;
        } elsif ($fenced) {
            push @code, 1;
        } else {
            $indented = ($line =~ /^( {4}|\t)/ && ($blank || $indented))
                || ($indented && $line =~ /^\s*$/);
            push @code, $indented ? 1 : 0;
        }
        $blank = $line =~ /^\s*$/;
    }
    return $cache{$file} = { lines => \@lines, code => \@code };
}

# anchors FILE: the anchors of its headings, as GitHub makes them.
sub anchors {
    my ($file) = @_;
    my $doc = read_doc($file);
    my (%anchors, %seen);
    for my $i (0 .. $#{ $doc->{lines} }) {
        next if $doc->{code}[$i];
        next unless $doc->{lines}[$i] =~ /^#{1,6}\s+(.*?)\s*#*\s*$/;
        (my $slug = lc $1) =~ s/[^\p{L}\p{N} _-]//g;
        $slug =~ tr/ /-/;
        my $n = $seen{$slug}++;
        $anchors{ $n ? "$slug-$n" : $slug } = 1;
    }
    return \%anchors;
}

sub check_link {
    my ($file, $line, $target) = @_;
    return if $target =~ /^[a-z][a-z0-9+.-]*:/i;  # a URL, not a file
    my ($path, $anchor) = $target =~ /^([^#]*)(?:#(.*))?$/;
    my $resolved = $file;
    if ($path ne '') {
        $resolved = dirname($file) . "/$path";
        $resolved =~ s{^\./}{};
        1 while $resolved =~ s{(^|/)(?!\.\./)[^/]+/\.\./}{$1};
        return problem($file, $line, "the link to $target: no file $resolved$untracked")
            unless in_repo($resolved);
    }
    return unless defined $anchor && $anchor ne '' && $resolved =~ /\.md$/ && -f $resolved;
    problem($file, $line, "the link to $target: $resolved has no heading #$anchor")
        unless anchors($resolved)->{$anchor};
}

sub check_presets {
    my ($file, $line, $text, $before) = @_;
    while ($text =~ /--preset[= ]+([A-Za-z0-9_.-]+)/g) {
        my $name = $1;
        next if $name =~ /^[A-Z]+$/;
        my $prefix = substr($text, 0, $-[0]);
        $prefix = "$before $prefix" unless $prefix =~ /\b(?:cmake|ctest|cpack)\b/;
        my ($command, $rest) = $prefix =~ /.*\b(cmake|ctest|cpack)\b(.*)$/ ? ($1, $2) : ('', '');
        my @kind = $command eq 'ctest' ? ('test') : $command eq 'cpack' ? ('package')
            : $command eq 'cmake' ? ($rest =~ /--(build|workflow)\b/ ? ($1) : ('configure'))
            : @kinds;
        next if grep { $presets{$_}{$name} } @kind;
        problem($file, $line, "--preset $name: CMakePresets.json has no "
            . join(' or ', @kind) . " preset $name");
    }
}

sub check_tools {
    my ($file, $line, $text) = @_;
    while ($text =~ m{(?<![\w./~-])(?:\./)?(tools/[\w./-]*\w)}g) {
        problem($file, $line, "$1: no such file$untracked") unless in_repo($1);
    }
}

for my $file (@docs) {
    my $doc = read_doc($file);
    my @lines = @{ $doc->{lines} };
    for my $i (0 .. $#lines) {
        my $text = $lines[$i];
        my $n = $i + 1;
        check_presets($file, $n, $text, $i ? $lines[ $i - 1 ] : '');
        check_tools($file, $n, $text);
        while ($text =~ /velmora[-_](\d+\.\d+\.\d+)/gi) {
            problem($file, $n, "the version in a file name is $1; CMakeLists.txt's project(VERSION)"
                . " is $version: write VERSION instead") unless $1 eq $version;
        }
        next if $doc->{code}[$i];
        (my $prose = $text) =~ s/`[^`]*`//g;
        check_link($file, $n, $1) while $prose =~ /\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)/g;
        check_link($file, $n, $1) if $prose =~ /^\s*\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)/;
    }
}

if (@problems) {
    print "$_\n" for @problems;
    print "check-docs: ", scalar @problems, " problem(s) in the docs\n";
    exit 1;
}
print "check-docs: links, presets, tools and versions of ", scalar @docs, " files agree\n";

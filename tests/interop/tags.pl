#!/usr/bin/perl
# Perl XBase's view of compound indexes, for the interop tests.
#
#   tags.pl walk INDEX.cdx            every tag as Perl XBase walks it: "tag NAME", then
#                                     "KEYHEX RECNO" per entry (trailing pad bytes cut)
#   tags.pl expect TABLE.dbf INDEX.cdx
#                                     computes, from the records as Perl XBase reads them, what
#                                     each tag with a known expression must hold (sorted by key,
#                                     then record number; FOR clauses applied; one entry per key
#                                     for unique tags) and compares it with the tag's walk.
#                                     Prints each difference; exits 1 when there is any.
use strict;
use warnings;
use XBase;
use XBase::Index;

sub norm_hex {
    my ($k) = @_;
    $k =~ s/[\x00\x20]+\z//;
    return unpack("H*", $k);
}

sub walk_tag {
    my ($cdx, $tag) = @_;
    my $i = XBase::Index->new($cdx, tag => $tag, type => "C") or die XBase::Index->errstr;
    $i->prepare_select;
    my @out;
    while (my @r = $i->fetch) { push @out, [norm_hex($r[0]), $r[1]]; }
    return ($i, \@out);
}

sub tag_names {
    my ($cdx) = @_;
    my $i = XBase::Index->new($cdx, type => "C") or die XBase::Index->errstr;
    return sort $i->tags;
}

# Order-preserving key bytes of a number: big-endian double, sign bit flipped when >= 0,
# every bit inverted when negative.
sub num_key {
    my ($v) = @_;
    $v = 0 if !defined $v || $v eq "" || $v == 0;
    my $b = pack("d>", $v);
    if ($v >= 0) { substr($b, 0, 1) = chr(ord(substr($b, 0, 1)) ^ 0x80); }
    else { $b = ~$b; }
    return $b;
}

sub julian {
    my ($d) = @_;
    return 0 unless defined $d && $d =~ /^(\d{4})(\d\d)(\d\d)$/;
    my ($y, $m, $dd) = ($1, $2, $3);
    my $a = int((14 - $m) / 12);
    my $yy = $y + 4800 - $a;
    my $mm = $m + 12 * $a - 3;
    return $dd + int((153 * $mm + 2) / 5) + 365 * $yy + int($yy / 4) - int($yy / 100) + int($yy / 400) - 32045;
}

sub int_key { my ($v) = @_; $v = 0 unless defined $v && $v ne ""; return pack("N", $v + 2147483648); }
sub pad { my ($v, $n) = @_; $v = "" unless defined $v; return substr($v . (" " x $n), 0, $n); }

# The key and FOR expressions these tests use, as functions of a record (a hash of field name
# to value, with the field lengths in $len).
my %len;
my %keys = (
    "id"                          => sub { pad($_[0]{ID}, $len{ID}) },
    "upper(name)+id"              => sub { uc(pad($_[0]{NAME}, $len{NAME})) . pad($_[0]{ID}, $len{ID}) },
    "upper(name)"                 => sub { uc(pad($_[0]{NAME}, $len{NAME})) },
    "cnt"                         => sub { int_key($_[0]{CNT}) },
    "day"                         => sub { num_key(julian($_[0]{DAY})) },
    "qty"                         => sub { num_key($_[0]{QTY}) },
    "orderid"                     => sub { int_key($_[0]{ORDERID}) },
    "productid"                   => sub { int_key($_[0]{PRODUCTID}) },
    "str(orderid)+str(productid)" => sub { sprintf("%10d%10d", $_[0]{ORDERID}, $_[0]{PRODUCTID}) },
    "call_id"                     => sub { int_key($_[0]{CALL_ID}) },
    "contact_id"                  => sub { int_key($_[0]{CONTACT_ID}) },
    "key_name"                    => sub { pad($_[0]{KEY_NAME}, $len{KEY_NAME}) },
    "roomname"                    => sub { pad($_[0]{ROOMNAME}, $len{ROOMNAME}) },
    "facility"                    => sub { pad($_[0]{FACILITY}, $len{FACILITY}) },
);
my %filters = (
    ""                                => sub { 1 },
    "qty > 500"                       => sub { (defined $_[0]{QTY} && $_[0]{QTY} ne "" ? $_[0]{QTY} : 0) > 500 },
    'trim(upper(facility))=="audio"'  => sub { my $f = uc($_[0]{FACILITY} // ""); $f =~ s/ +\z//; $f eq "AUDIO" },
    'trim(upper(facility))=="film"'   => sub { my $f = uc($_[0]{FACILITY} // ""); $f =~ s/ +\z//; $f eq "FILM" },
    'trim(upper(facility))=="main"'   => sub { my $f = uc($_[0]{FACILITY} // ""); $f =~ s/ +\z//; $f eq "MAIN" },
);

my $mode = shift // "";
if ($mode eq "walk") {
    my ($cdx) = @ARGV;
    for my $t (tag_names($cdx)) {
        print "tag $t\n";
        my (undef, $e) = walk_tag($cdx, $t);
        print "$_->[0] $_->[1]\n" for @$e;
    }
    exit 0;
}
die "usage: tags.pl walk INDEX | expect TABLE INDEX\n" unless $mode eq "expect" && @ARGV == 2;

my ($dbf, $cdx) = @ARGV;
my $table = XBase->new($dbf) or die XBase->errstr;
my @names = $table->field_names;
my @lens = $table->field_lengths;
@len{@names} = @lens;
my @records;
for my $i (0 .. $table->last_record) {
    my @r = $table->get_record($i);
    die "record $i: " . $table->errstr unless @r;
    my %h;
    @h{@names} = @r[1 .. $#r];
    push @records, \%h;
}
my $bad = 0;
my $checked = 0;
for my $t (tag_names($cdx)) {
    my ($i, $walk) = walk_tag($cdx, $t);
    my $expr = lc($i->{key_string} // "");
    my $for = lc($i->{for_string} // "");
    s/^\s+|\s+\z//g for ($expr, $for);
    my $kf = $keys{$expr};
    my $ff = $filters{$for};
    unless ($kf && $ff) { print "skip tag $t ($expr FOR $for)\n"; next; }
    my $unique = ($i->{index_options} // 0) & 1;
    my @exp;
    for my $n (0 .. $#records) {
        next unless $ff->($records[$n]);
        push @exp, [$kf->($records[$n]), $n + 1];
    }
    @exp = sort { $a->[0] cmp $b->[0] || $a->[1] <=> $b->[1] } @exp;
    $checked++;
    if ($unique) {
        # One entry per distinct key, each under a record that gives it.
        my %keyOf = map { $_->[1] => norm_hex($_->[0]) } @exp;
        my %want;
        $want{norm_hex($_->[0])} = 1 for @exp;
        my %seen;
        for my $e (@$walk) {
            if ($seen{$e->[0]}++) { print "tag $t: key $e->[0] twice\n"; $bad++; }
            if (($keyOf{$e->[1]} // "") ne $e->[0]) { print "tag $t: record $e->[1] is not under its key\n"; $bad++; }
        }
        for my $k (sort keys %want) { unless ($seen{$k}) { print "tag $t: key $k missing\n"; $bad++; } }
        next;
    }
    my @want = map { [norm_hex($_->[0]), $_->[1]] } @exp;
    if (@want != @$walk) { print "tag $t: " . scalar(@$walk) . " entries, the records give " . scalar(@want) . "\n"; $bad++; }
    for my $n (0 .. ($#want < $#$walk ? $#want : $#$walk)) {
        next if $want[$n][0] eq $walk->[$n][0] && $want[$n][1] == $walk->[$n][1];
        print "tag $t: entry $n is $walk->[$n][0] $walk->[$n][1], expected $want[$n][0] $want[$n][1]\n";
        $bad++;
        last;
    }
}
print "checked $checked tags\n";
exit($bad ? 1 : 0);

#!/usr/bin/perl
# An SNPP client through Net::SNPP: the greeting, then for each argument
# "id=text" the pager id, the message and SEND, each answer on a line
# ("PAGE 250 ..."); a refused id skips its message.
use strict;
use warnings;
use Net::SNPP;

my $port = shift;
my $s = Net::SNPP->new('127.0.0.1', Port => $port, Timeout => 30) or die "no connection\n";
print "GREETING ", $s->code, " ", $s->message;
for my $pair (@ARGV) {
    my ($id, $text) = split /=/, $pair, 2;
    my $ok = $s->pager_id($id);
    print "PAGE ", $s->code, " ", $s->message;
    next unless $ok;
    $s->content($text);
    print "MESS ", $s->code, " ", $s->message;
    $s->send;
    print "SEND ", $s->code, " ", $s->message;
}
$s->quit;

#!/usr/bin/perl
# Sparse files for the suites that look at how a file lies on its file
# system, made and compared in one process each, as the suites do it often.
# Only the parts of a file that hold data are read (SEEK_DATA, SEEK_HOLE),
# so files of 100 GiB that are mostly holes take a moment.
#
#   layouts.pl make FILE LAYOUT BYTES [FILE LAYOUT BYTES]...
#     Makes each FILE anew of its LAYOUT: pieces separated by commas, each
#     dSIZE, data, the bytes of the file BYTES at the same offsets, or
#     hSIZE, a hole; a SIZE is bytes or ends in K or M. The LAYOUT "-"
#     makes no file, and removes one of that name.
#   layouts.pl compare EXPECTED FILE [holes]
#     Fails, saying where, unless FILE holds the bytes of EXPECTED. With
#     "holes", also unless FILE has at most as much allocated as the 4 KiB
#     blocks of EXPECTED that hold a byte other than zero, plus 64 KiB for
#     the file system's own blocks: where the bytes are zero, FILE has holes.
use strict;
use warnings;
use Errno qw(ENXIO);
use Fcntl qw(SEEK_SET);

use constant { SEEK_DATA => 3, SEEK_HOLE => 4, CHUNK => 1 << 20 };

sub open_file {
  my ($name, $mode) = @_;
  open my $f, $mode // "<", $name or die "$name: $!\n";
  binmode $f;
  return $f;
}

# The [start, end) runs of the file that hold data; the whole file where
# the file system cannot tell.
sub data_runs {
  my ($f) = @_;
  my $size = -s $f;
  my ($at, @runs) = (0);
  while ($at < $size) {
    my $data = sysseek($f, $at, SEEK_DATA);
    if (!defined $data) {
      return ([0, $size]) if $! != ENXIO && !@runs;
      last;
    }
    my $hole = sysseek($f, $data, SEEK_HOLE);
    $hole = $size if !defined $hole || $hole > $size;
    push @runs, [$data + 0, $hole + 0];
    $at = $hole;
  }
  return @runs;
}

sub read_at {
  my ($f, $at, $count) = @_;
  sysseek($f, $at, SEEK_SET) or die "cannot seek to $at: $!\n";
  my $got = sysread($f, my $bytes, $count) // die "cannot read at $at: $!\n";
  return $bytes;
}

sub bytes_of {
  my ($size) = @_;
  my %unit = (K => 1024, M => 1 << 20);
  $size =~ /^(\d+)([KM]?)$/ or die "bad size $size\n";
  return $1 * ($2 ? $unit{$2} : 1);
}

sub make {
  my ($name, $layout, $bytes_name) = @_;
  unlink $name;
  return if $layout eq "-";
  my $bytes = open_file($bytes_name);
  my $f = open_file($name, "+>");
  my $at = 0;
  for my $piece (split /,/, $layout) {
    my ($kind, $size) = ($piece =~ /^([dh])(.+)$/) or die "bad piece $piece\n";
    $size = bytes_of($size);
    if ($kind eq "d") {
      my $data = read_at($bytes, $at, $size);
      length($data) == $size or die "$bytes_name holds too few bytes\n";
      sysseek($f, $at, SEEK_SET);
      syswrite($f, $data) == $size or die "cannot write $name: $!\n";
    }
    $at += $size;
  }
  truncate($f, $at) or die "cannot size $name: $!\n";
  close $f or die "cannot close $name: $!\n";
}

sub compare {
  my ($want_name, $got_name, $holes) = @_;
  my ($want, $got) = map { open_file($_) } $want_name, $got_name;
  my ($want_size, $got_size) = (-s $want, -s $got);
  die "$got_name is $got_size bytes, expected $want_size\n"
    if $want_size != $got_size;
  # Where either file holds data, once.
  my @runs;
  for my $run (sort { $a->[0] <=> $b->[0] } data_runs($want), data_runs($got)) {
    if (@runs && $run->[0] <= $runs[-1][1]) {
      $runs[-1][1] = $run->[1] if $run->[1] > $runs[-1][1];
    } else {
      push @runs, [@$run];
    }
  }
  for my $run (@runs) {
    for (my $at = $run->[0]; $at < $run->[1]; $at += CHUNK) {
      my $count = $run->[1] - $at < CHUNK ? $run->[1] - $at : CHUNK;
      my ($x, $y) = (read_at($want, $at, $count), read_at($got, $at, $count));
      next if $x eq $y;
      my $i = 0;
      $i++ while substr($x, $i, 1) eq substr($y, $i, 1);
      die sprintf "%s differs at byte %d: %02x, expected %02x\n", $got_name,
        $at + $i, ord(substr($y, $i, 1)), ord(substr($x, $i, 1));
    }
  }
  return unless $holes;
  my $needed = 0;
  for my $run (data_runs($want)) {
    for (my $at = $run->[0] - $run->[0] % 4096; $at < $run->[1]; $at += 4096) {
      $needed += 4096 if read_at($want, $at, 4096) =~ /[^\0]/;
    }
  }
  my $limit = $needed + 65536;
  # st_blocks counts units of 512 bytes, whatever the file system's blocks.
  my $allocated = (stat $got)[12] * 512;
  die "$got_name has $allocated bytes allocated, expected $limit at most\n"
    if $allocated > $limit;
}

my $command = shift // "";
if ($command eq "make" && @ARGV && @ARGV % 3 == 0) {
  make(splice @ARGV, 0, 3) while @ARGV;
} elsif ($command eq "compare" && (@ARGV == 2 || @ARGV == 3)) {
  compare($ARGV[0], $ARGV[1], ($ARGV[2] // "") eq "holes");
} else {
  die "usage: layouts.pl make FILE LAYOUT BYTES... | compare EXPECTED FILE [holes]\n";
}

#!/usr/bin/perl
# Runs the program on random argument lists in a sandbox directory and checks
# what must hold for any command line: exit code 0 or 1 within a time limit,
# on standard error only the lines that say a name is ignored and the reason
# behind a "Cannot" line, only lines of the program's own formats on
# standard output, and no entry of the sandbox created, changed or removed
# except the destination. The same seed gives the same runs.
#   random_arguments.pl PROGRAM SANDBOX SEED RUNS
use strict;
use warnings;
use Digest::MD5 qw(md5_hex);
use File::Find;
use File::Path qw(make_path remove_tree);

my ($program, $sandbox, $seed, $runs) = @ARGV;
die "usage: $0 PROGRAM SANDBOX SEED RUNS\n" unless defined $runs;
srand($seed);

sub pick { return $_[int(rand(@_))]; }

sub random_case {
  my ($text) = @_;
  return join '', map { rand() < 0.5 ? uc $_ : lc $_ } split //, $text;
}

# Bytes 1 to 255 without the slash, so that a junk name stays inside the
# sandbox, and without CR, so that output lines split cleanly.
sub junk {
  my ($length) = @_;
  my @bytes = grep { $_ != 47 && $_ != 13 } 1 .. 255;
  return join '', map { chr(pick(@bytes)) } 1 .. $length;
}

my @names = qw(a.bin A.BIN b.bin mixed.bin MIXED.BIN empty.bin dir dir/c.bin
  DIR/C.BIN new.bin New2.Bin link.bin *.bin a?.bin missing/x.bin);
my @numbers = ('0', '5', '-5', '100', '99', '20000', '$10', '0x1F', '0X7f',
  '2147483647', '-2147483647', '-2147483648', '2147483648', '$FFFFFFFF',
  '$80000000', '$100000010', '9223372036854775807', '9223372036854775808',
  '-9223372036854775807', '-9223372036854775808', '$7FFFFFFFFFFFFFFF',
  '0x8000000000000000', '$10000000000000000', ' 12', '12 ', '1E3', '1.5', '--1',
  '+', '-', '$', '0x', '-1', '+$1F', ' $1F', '0' x 120 . '7',
  '$' . '0' x 99 . 'G', '');

sub number {
  my $kind = rand();
  return pick(@numbers) if $kind < 0.6;
  return join '', map { int(rand(10)) } 1 .. 1 + int(rand(21)) if $kind < 0.8;
  return pick('$', '0x') . join '', map { pick(0 .. 9, 'a' .. 'f') } 1 .. 1 + int(rand(18));
}

sub argument {
  my $kind = rand();
  return random_case(pick(qw(-s -l -d /s /L -D -retries))) if $kind < 0.2;
  return random_case(pick(qw(-s -l -d /d))) . number() if $kind < 0.3;
  return random_case(pick(qw(-deof -seekeof -debug /debug -d eof))) if $kind < 0.35;
  return pick(qw(-? /? -h -help /HELP -helpme -x - / --l -debugx)) if $kind < 0.38;
  return number() if $kind < 0.5;
  return random_case(pick(@names)) if $kind < 0.8;
  return '' if $kind < 0.83;
  return '"' . pick(@names) . '"' if $kind < 0.86;
  return pick('-', '/', '') . junk(1 + int(rand(12))) if $kind < 0.96;
  return pick('-s', '-l', 'x', '-x') . junk(2000 + int(rand(100000)));
}

# A command line that mostly makes a copy: two names and a few good options
# in any order.
sub plausible_arguments {
  my @groups = ([random_case(pick(@names))], [random_case(pick(@names))]);
  for (1 .. int(rand(4))) {
    my $value = pick(0 .. 120, 20000, 100000, '$1F', '0x40', '-5');
    my $option = random_case(pick(qw(-s -l -d /s -l)));
    push @groups, rand() < 0.5 ? [$option, $value] : ["$option$value"];
  }
  push @groups, [pick(qw(-deof -seekeof -debug))] if rand() < 0.3;
  push @groups, [argument()] if rand() < 0.2;
  for (my $i = @groups - 1; $i > 0; --$i) {
    my $j = int(rand($i + 1));
    @groups[$i, $j] = @groups[$j, $i];
  }
  return map { @$_ } @groups;
}

sub write_file {
  my ($path, $bytes) = @_;
  open my $f, '>', $path or die "$path: $!";
  binmode $f;
  print $f $bytes;
  close $f;
}

sub fill_sandbox {
  remove_tree($sandbox);
  make_path("$sandbox/dir");
  write_file("$sandbox/a.bin", join '', map { chr($_ % 251) } 0 .. 99);
  write_file("$sandbox/b.bin", join '', map { chr((7 * $_) % 256) } 0 .. 19999);
  write_file("$sandbox/Mixed.Bin", 'mixed case name');
  write_file("$sandbox/empty.bin", '');
  write_file("$sandbox/dir/c.bin", 'in a directory');
  symlink('a.bin', "$sandbox/link.bin") or die "symlink: $!";
}

# Path (relative to the sandbox) => kind, size and checksum of each entry.
sub snapshot {
  my %entries;
  find({ no_chdir => 1, wanted => sub {
    return if $File::Find::name eq $sandbox;
    my $path = substr($File::Find::name, length($sandbox) + 1);
    my $state = -l $_ ? 'link ' . readlink($_) : -d _ ? 'dir' : 'file ' . -s _;
    if ($state =~ /^file/) {
      open my $f, '<', $_ or die "$_: $!";
      binmode $f;
      local $/;
      $state .= ' ' . md5_hex(<$f> // '');
    }
    $entries{$path} = $state;
  } }, $sandbox);
  return %entries;
}

# The two names the program takes, following its argument walk: empty
# arguments are none, an option letter alone takes the next argument as its
# value, help ends the walk.
sub named_files {
  my @args = grep { $_ ne '' } @_;
  my @names;
  for (my $i = 0; $i < @args; ++$i) {
    my $arg = $args[$i];
    if ($arg =~ m{^[-/](.*)$}s) {
      my $option = uc $1;
      last if $option eq '?' || $option eq 'HELP' || $option eq 'H';
      ++$i if $option =~ /^(?:[LSD]|MAP|RETRIES)$/;
      next;
    }
    push @names, $arg;
  }
  return @names[0 .. 1];
}

my $name_in_quotes = qr/"[^a-z]*"/;
my @formats = (
  qr/^\*\*\* ERROR: .* is not a valid option !$/s,
  qr/^\*\*\* ERROR: [^a-z]* is not a (?:numeric value|valid offset|valid retry count) !$/s,
  qr/^\*\*\* ERROR: (?:Not enough parameters|Source offset beyond end of file|Input\/Output) !$/,
  qr/^\*\*\* ERROR: Cannot (?:open|open\/create|read|write) $name_in_quotes !$/s,
  qr/^\*\*\* Warning: Length shortend to source size minus source offset !$/,
  qr/^<Press key>$/,
);
# The lines of the usage screen, as the program prints it; the end-to-end
# suite checks that screen itself.
my %usage_lines = map { $_ => 1 } split /\r\n/, do {
  open my $usage, '-|', $program, '-?' or die "$program: $!";
  local $/;
  <$usage>;
};
die "$program -? printed no usage screen\n" unless %usage_lines > 1;

sub quoted { return join ' ', map { my $a = $_; $a =~ s/([^\x21-\x7e])/sprintf('\\x%02x', ord $1)/ge; "'$a'" } @_; }

sub slurp {
  open my $f, '<', $_[0] or return '';
  binmode $f;
  local $/;
  return <$f> // '';
}

my $out = "$sandbox.stdout";
my $err = "$sandbox.stderr";
my $failures = 0;
for my $run (1 .. $runs) {
  my @args =
    rand() < 0.5 ? plausible_arguments() : map { argument() } 1 .. int(rand(8));
  fill_sandbox();
  my %before = snapshot();
  my $pid = fork() // die "fork: $!";
  if ($pid == 0) {
    chdir $sandbox or die;
    open STDIN, '<', '/dev/null' or die;
    open STDOUT, '>', $out or die;
    open STDERR, '>', $err or die;
    # A huge gap fill meets the file size limit as a failed write, not as a
    # signal, and never fills the disk.
    $SIG{XFSZ} = 'IGNORE';
    exec 'sh', '-c', 'ulimit -f 8192 && exec timeout -s KILL 20 "$@"', 'sh',
      $program, @args;
    die "exec: $!";
  }
  waitpid($pid, 0);
  my $status = $?;
  my @problems;
  if ($status & 127 || ($status >> 8) > 1) {
    push @problems, sprintf('ended with status %d, signal %d', $status >> 8, $status & 127);
  }
  my $stdout = slurp($out);
  push @problems, 'standard output does not end with CR LF'
    if $stdout ne '' && substr($stdout, -2) ne "\r\n";
  for my $line (split /\r\n/, $stdout) {
    push @problems, 'unknown line ' . quoted($line)
      unless $usage_lines{$line} || grep { $line =~ $_ } @formats;
  }
  my $stderr = slurp($err);
  push @problems, 'standard error does not end with CR LF'
    if $stderr ne '' && substr($stderr, -2) ne "\r\n";
  my $ignored = qr/ is ignored: only the first two names count; offsets go behind -s, -l or -d/;
  for my $line (split /\r\n/, $stderr) {
    if ($line =~ /\Aferrix: ".*"$ignored\z/) {
      next;
    } elsif ($line =~ /\Aferrix: (".*" is no option|".*" was read as |usage: ).*; --help lists the options\z/) {
      # A hint stands behind the option error or missing name it explains.
      push @problems, 'a hint without its line: ' . quoted($line)
        unless $stdout =~ /\*\*\* ERROR: [^\r\n]*(valid option|numeric value|Not enough parameters) !\r\n(<Press key>\r\n)?\z/;
    } elsif ($line =~ /\Aferrix: ".*": ./) {
      # A reason stands behind the error line that it explains.
      push @problems, 'a reason without its line: ' . quoted($line)
        unless $stdout =~ /\*\*\* ERROR: Cannot [^\r\n]*\r\n(<Press key>\r\n)?\z/;
    } else {
      push @problems, 'standard error: ' . quoted($line);
    }
  }
  my %after = snapshot();
  my (undef, $dest) = named_files(@args);
  # The destination, and the file it stands for when it is a symlink.
  my %writable;
  if (defined $dest) {
    for my $path (keys %before) {
      next unless lc($path) eq lc($dest);
      $writable{$path} = 1;
      $writable{$1} = 1 if $before{$path} =~ /^link (.*)$/;
    }
    $writable{$dest} = 1;
  }
  for my $path (sort keys %{{ %before, %after }}) {
    my ($was, $is) = ($before{$path} // 'nothing', $after{$path} // 'nothing');
    next if $was eq $is;
    next if $is ne 'nothing' && $writable{$path};
    push @problems, "$path changed from $was to $is";
  }
  next unless @problems;
  ++$failures;
  print "run $run of seed $seed, arguments: ", quoted(@args), "\n";
  print "  $_\n" for @problems;
  last if $failures >= 5;
}
remove_tree($sandbox);
unlink $out, $err;
print "$runs random runs of seed $seed\n" unless $failures;
exit($failures ? 1 : 0);

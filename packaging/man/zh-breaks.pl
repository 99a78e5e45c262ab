# groff breaks lines only at spaces, which Chinese text has none of: this filter puts an
# optional break point (\:) after every Chinese character and full-width punctuation mark.
use utf8;
binmode STDIN, ':encoding(UTF-8)';
binmode STDOUT, ':encoding(UTF-8)';
while (<STDIN>) {
    s/([\x{2e80}-\x{9fff}\x{3000}-\x{303f}\x{ff00}-\x{ffef}])/$1\\:/g unless /^\.(TH|SH|\\")/;
    print;
}

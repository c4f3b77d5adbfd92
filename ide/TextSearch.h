#pragma once

#include <QByteArray>
#include <QString>

namespace ide {

// A match in UTF-8 text, as byte offsets (the editor's positions).
struct TextMatch {
  long start = -1;
  long end = -1;
  bool found() const { return start >= 0; }
};

// Finds `pattern` in `text` ignoring case for every letter Unicode folds
// (accented Hungarian letters among them), which the editor's own search does
// only for ASCII. Forwards: the first match that starts at or after `from`
// and ends at or before `to`. Backwards: the last match that starts before
// `from`. With `wholeWord`, the match must not touch a word character on
// either side. Bytes that are not UTF-8 match only themselves.
TextMatch FindIgnoringCase(const QByteArray& text, const QString& pattern, long from, long to,
                           bool backwards, bool wholeWord);

}  // namespace ide

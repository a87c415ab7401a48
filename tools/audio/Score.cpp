/*
 * Parses a line-based text score into phrases and passes, with note times in beats. Load reads the
 * file, and Parse gives the text to a Parser whose Run strips comments, splits lines into words
 * and lets Line route them by state: phrase body, setting, phrase or pass header, or voice of the
 * open pass. Finished phrases and passes move into score_, and voices refer to phrases by index,
 * so a phrase has to be defined before it is used. The first error throws a ToolError, so no
 * partial score is returned.
 */
#include "Score.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "ToolError.h"

namespace bt::synth {

namespace {

// Lowest and highest pitch a voice may reach after transposition: C1 to C8.
constexpr double kLowestPitch = 24;
constexpr double kHighestPitch = 108;

// The words are views into the caller's text, not copies. A blank line gives an empty list, which
// Run skips.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// '#' starts a comment only at the start of a word, since it is also the sharp in F#4.
std::string_view WithoutComment(std::string_view line) {
  // In "F#4 # theme" the first '#' follows a letter and stays, while the second follows a space
  // and cuts the line there.
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
  }
  return line;
}

std::optional<double> ToNumber(std::string_view word) {
  double value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word has to be consumed, so "90x" is refused. from_chars also accepts "inf" and
  // "nan", which isfinite turns away.
  if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Good for one Run, which moves score_ out at the end. The text is held as a view and must outlive
// the parser.
class Parser {
 public:
  Parser(std::string_view text, const std::string& fileName) : text_(text) { score_.fileName = fileName; }

  Score Run() {
    size_t pos = 0;
    // When the text is empty or ends in a newline, pos == size gives one more empty line, which
    // has no words and does nothing.
    while (pos <= text_.size()) {
      size_t eol = text_.find('\n', pos);
      if (eol == std::string_view::npos) eol = text_.size();
      std::string_view line = text_.substr(pos, eol - pos);
      ++line_;
      line = WithoutComment(line);
      // Words splits on spaces and tabs only, so the '\r' of a CRLF ending would otherwise stick
      // to the last word.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (auto words = Words(line); !words.empty()) {
        // Remembers the last line with content, so that "nothing to play" does not point at
        // trailing blank lines.
        lastLine_ = line_;
        Line(words);
      }
      pos = eol + 1;
    }
    if (phrase_) Fail(phrase_->line, "phrase '" + phrase_->name + "' has no 'end'");
    ClosePass();
    if (score_.passes.empty()) Fail(std::max(lastLine_, 1), "nothing to play: the score has no pass");
    // Checked only here because 'loop' and 'length' may come in either order.
    if (score_.loop && lengthLine_ > 0) Fail(lengthLine_, "'length' cuts a one-shot; a loop is as long as its passes");
    return std::move(score_);
  }

 private:
  [[noreturn]] void Fail(int line, const std::string& reason) const { throw ToolError(score_.fileName, line, reason); }
  [[noreturn]] void Fail(const std::string& reason) const { Fail(line_, reason); }

  // Both limits are inclusive. i must be at least 1, since the messages quote the word before the
  // number.
  double Number(const std::vector<std::string_view>& words, size_t i, double lo, double hi) const {
    if (i >= words.size()) Fail("'" + std::string(words[i - 1]) + "' needs a number");
    auto value = ToNumber(words[i]);
    if (!value)
      Fail("expected a number after '" + std::string(words[i - 1]) + "', got '" + std::string(words[i]) + "'");
    if (*value < lo || *value > hi) {
      std::ostringstream s;
      s << "'" << words[i - 1] << "' must be between " << lo << " and " << hi << ", got " << words[i];
      Fail(s.str());
    }
    return *value;
  }

  // Rejects surplus words only; a missing argument is caught by Number or, for 'phrase', by a size
  // check of its own.
  void ExpectCount(const std::vector<std::string_view>& words, size_t count) const {
    if (words.size() > count)
      Fail("unexpected '" + std::string(words[count]) + "' after '" + std::string(words[0]) + "'");
  }

  static bool IsSetting(std::string_view key) {
    return key == "tempo" || key == "level" || key == "reverb" || key == "echo" || key == "length" || key == "loop";
  }

  // Phrases may precede settings, but passes may not. A repeated setting overwrites the earlier
  // value.
  void Setting(const std::vector<std::string_view>& words) {
    if (!score_.passes.empty() || passOpen_) Fail("'" + std::string(words[0]) + "' must come before the first pass");
    const std::string_view key = words[0];
    if (key == "tempo") {
      score_.tempo = Number(words, 1, 20, 300);
      ExpectCount(words, 2);
    } else if (key == "level") {
      score_.level = Number(words, 1, -60, -12);
      ExpectCount(words, 2);
    } else if (key == "reverb") {
      score_.reverb = Number(words, 1, 0, 1);
      ExpectCount(words, 2);
    } else if (key == "echo") {
      score_.echoBeats = Number(words, 1, 0.125, 8);
      score_.echoAmount = Number(words, 2, 0, 0.8);
      ExpectCount(words, 3);
    } else if (key == "length") {
      score_.length = Number(words, 1, 0.05, 60);
      lengthLine_ = line_;
      ExpectCount(words, 2);
    } else {
      // Line has already tested the key with IsSetting, so only 'loop' is left. A new setting
      // needs a name there and a branch here.
      score_.loop = true;
      ExpectCount(words, 1);
    }
  }

  void Line(const std::vector<std::string_view>& words) {
    const std::string_view key = words[0];
    // Inside a phrase every line is music until one starts with 'end', so a setting or header
    // there is read as a note and fails.
    if (phrase_) {
      if (key == "end") {
        ExpectCount(words, 1);
        EndPhrase();
      } else {
        for (std::string_view word : words) PhraseWord(word);
      }
      return;
    }
    if (IsSetting(key)) {
      Setting(words);
    } else if (key == "phrase") {
      ClosePass();
      if (words.size() < 2) Fail("'phrase' needs a name");
      ExpectCount(words, 2);
      if (FindPhrase(words[1]) >= 0) Fail("phrase '" + std::string(words[1]) + "' is defined twice");
      // Line tests keywords before voices, so a voice line starting with such a phrase name would
      // never reach VoiceLine.
      if (IsSetting(words[1]) || words[1] == "pass" || words[1] == "phrase" || words[1] == "end") {
        Fail("'" + std::string(words[1]) + "' is a keyword, not a phrase name");
      }
      phrase_.emplace();
      phrase_->name = std::string(words[1]);
      phrase_->line = line_;
      // Each phrase starts afresh at beat 0 with a quarter note and mf, whatever the one before
      // ended with.
      beat_ = 0;
      length_ = 1;
      velocity_ = 0.75;
    } else if (key == "pass") {
      ClosePass();
      pass_ = Pass{};
      pass_.line = line_;
      if (words.size() > 1) {
        double repeat = Number(words, 1, 1, 32);
        if (repeat != std::floor(repeat)) Fail("'pass' repeats a whole number of times");
        pass_.repeat = static_cast<int>(repeat);
      }
      ExpectCount(words, 2);
      passOpen_ = true;
    } else if (key == "end") {
      Fail("'end' without a phrase");
    } else if (passOpen_) {
      VoiceLine(words);
    } else {
      Fail("unknown keyword '" + std::string(key) + "' (voices go on the lines after 'pass')");
    }
  }

  // Does nothing when no pass is open, so a new phrase, a new pass and the end of the text can all
  // call it.
  void ClosePass() {
    if (!passOpen_) return;
    if (pass_.voices.empty()) Fail(pass_.line, "pass has no voices");
    score_.passes.push_back(std::move(pass_));
    pass_ = Pass{};
    passOpen_ = false;
  }

  // Returns an index because later phrases can reallocate the vector, which would break a pointer.
  // Names are unique, so the first match is the only one.
  int FindPhrase(std::string_view name) const {
    for (size_t i = 0; i < score_.phrases.size(); ++i) {
      if (score_.phrases[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }

  void VoiceLine(const std::vector<std::string_view>& words) {
    Voice voice;
    voice.line = line_;
    voice.phrase = FindPhrase(words[0]);
    if (voice.phrase < 0) Fail("no phrase named '" + std::string(words[0]) + "' above this line");
    if (words.size() < 2) Fail("voice '" + std::string(words[0]) + "' needs an instrument");
    voice.instrument = FindInstrument(words[1]);
    if (!voice.instrument) Fail("unknown instrument '" + std::string(words[1]) + "' (have " + InstrumentNames() + ")");
    // Options come in pairs and the last one wins. 'up' and 'down' set the same field, so "up 12
    // down 5" shifts by -5, not 7.
    for (size_t i = 2; i < words.size(); i += 2) {
      const std::string_view option = words[i];
      if (option == "up") {
        voice.shift = Number(words, i + 1, 0, 48);
      } else if (option == "down") {
        voice.shift = -Number(words, i + 1, 0, 48);
      } else if (option == "vol") {
        voice.volume = Number(words, i + 1, 0, 2);
      } else if (option == "at") {
        voice.at = Number(words, i + 1, 0, 10000);
      } else {
        Fail("unknown voice option '" + std::string(option) + "' (have up, down, vol, at)");
      }
    }
    // The range depends on the shift, so it is checked per voice: C7 is 96, and "up 13" makes it
    // 109, over the limit of 108, though the phrase itself is fine.
    const Phrase& phrase = score_.phrases[static_cast<size_t>(voice.phrase)];
    for (const Note& note : phrase.notes) {
      for (double pitch : note.pitches) CheckRange(pitch + voice.shift);
      if (note.slides) CheckRange(note.slideTo + voice.shift);
    }
    pass_.voices.push_back(voice);
  }

  void CheckRange(double pitch) const {
    if (pitch < kLowestPitch || pitch > kHighestPitch) Fail("this voice goes beyond C1..C8");
  }

  void EndPhrase() {
    // Rests add no notes, so a phrase of rests alone fails here.
    if (phrase_->notes.empty()) Fail("phrase '" + phrase_->name + "' has no notes");
    // The length is where the cursor stands, so trailing rests count.
    phrase_->length = beat_;
    score_.phrases.push_back(std::move(*phrase_));
    // A moved-from optional still holds a value; without the reset, Line would go on reading
    // phrase words.
    phrase_.reset();
  }

  // One word of a phrase body: a note, chord, slide or rest, a bar line, a loudness or "@phrase".
  void PhraseWord(std::string_view word) {
    // Bar lines are for the reader only; nothing checks that the bars add up.
    if (word == "|") return;
    static constexpr std::pair<std::string_view, double> kDynamics[] = {
        {"pp", 0.3}, {"p", 0.45}, {"mp", 0.6}, {"mf", 0.75}, {"f", 0.9}};
    for (auto [name, velocity] : kDynamics) {
      if (word == name) {
        // Holds for the following notes until the next loudness word.
        velocity_ = velocity;
        return;
      }
    }
    // Copies the notes of a finished phrase, shifted to the cursor: at beat 8, an inner note at 1
    // lands on 9. They keep their own lengths and loudness, and the current ones stay as they
    // were. The open phrase is not in the list yet, so it cannot include itself.
    if (word[0] == '@') {
      int index = FindPhrase(word.substr(1));
      if (index < 0) Fail("no phrase named '" + std::string(word.substr(1)) + "' above this line");
      const Phrase& inner = score_.phrases[static_cast<size_t>(index)];
      for (Note note : inner.notes) {
        note.beat += beat_;
        phrase_->notes.push_back(std::move(note));
      }
      beat_ += inner.length;
      return;
    }
    std::string_view head = word;
    if (size_t colon = word.find(':'); colon != std::string_view::npos) {
      head = word.substr(0, colon);
      // The length carries over to later words: in "C4:h D4" both notes last 2 beats. A rest such
      // as "r:h" sets it too.
      length_ = Length(word.substr(colon + 1), word);
    }
    if (head == "r") {
      beat_ += length_;
      return;
    }
    Note note;
    note.beat = beat_;
    note.length = length_;
    note.velocity = velocity_;
    std::string_view pitches = head;
    if (size_t arrow = head.find('>'); arrow != std::string_view::npos) {
      pitches = head.substr(0, arrow);
      note.slides = true;
      note.slideTo = Pitch(head.substr(arrow + 1), word);
    }
    size_t start = 0;
    // Splits a chord at '+', all pitches sharing one beat and length. In "C4+" the last part is
    // empty, and Pitch rejects it.
    while (true) {
      size_t plus = pitches.find('+', start);
      note.pitches.push_back(Pitch(pitches.substr(start, plus == std::string_view::npos ? plus : plus - start), word));
      if (plus == std::string_view::npos) break;
      start = plus + 1;
    }
    if (note.slides && note.pitches.size() > 1) Fail("'" + std::string(word) + "': a slide joins two single notes");
    phrase_->notes.push_back(std::move(note));
    beat_ += length_;
  }

  // Returns MIDI note numbers: C4 is 0 + 12 * 5 = 60 and Bb3 is 11 - 1 + 12 * 4 = 58. bad() leaves
  // by exception, so the table index below it is in range.
  double Pitch(std::string_view text, std::string_view word) const {
    static constexpr int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    auto bad = [&]() { Fail("'" + std::string(word) + "' is not a note (write C4, F#5, Bb3, r)"); };
    if (text.empty() || text[0] < 'A' || text[0] > 'G') bad();
    int pitch = kSteps[text[0] - 'A'];
    size_t i = 1;
    if (i < text.size() && (text[i] == '#' || text[i] == 'b')) pitch += text[i++] == '#' ? 1 : -1;
    // Exactly one octave digit has to remain after the letter and the optional accidental.
    if (i + 1 != text.size() || text[i] < '0' || text[i] > '9') bad();
    return pitch + 12 * (text[i] - '0' + 1);
  }

  // Adds up the parts joined by '_', in beats: "q_e." is 1 + 0.75 = 1.75. "e3" is 0.5 * 2/3, so
  // three of them fill one beat.
  double Length(std::string_view text, std::string_view word) const {
    double total = 0;
    size_t start = 0;
    while (true) {
      size_t tie = text.find('_', start);
      std::string_view part = text.substr(start, tie == std::string_view::npos ? tie : tie - start);
      double value = 0;
      // An empty part, as in "q_", becomes a blank here and falls to the error.
      switch (part.empty() ? ' ' : part[0]) {
        case 'w': value = 4; break;
        case 'h': value = 2; break;
        case 'q': value = 1; break;
        case 'e': value = 0.5; break;
        case 's': value = 0.25; break;
        default: Fail("'" + std::string(word) + "': unknown length (use w h q e s, with . or 3)");
      }
      if (part.size() == 2 && part[1] == '.') value *= 1.5;
      else if (part.size() == 2 && part[1] == '3') value *= 2.0 / 3.0;
      else if (part.size() != 1) Fail("'" + std::string(word) + "': unknown length (use w h q e s, with . or 3)");
      total += value;
      if (tie == std::string_view::npos) break;
      start = tie + 1;
    }
    return total;
  }

  std::string_view text_;
  Score score_;
  int line_ = 0;
  int lastLine_ = 0;
  // 0 means that no 'length' was given.
  int lengthLine_ = 0;
  std::optional<Phrase> phrase_;
  Pass pass_;
  bool passOpen_ = false;
  // Where the next note of the open phrase starts.
  double beat_ = 0;
  double length_ = 1;
  double velocity_ = 0.75;
};

}  // namespace

Score Score::Parse(std::string_view text, const std::string& fileName) { return Parser(text, fileName).Run(); }

Score Score::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError(path, 0, "cannot open the score");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The iterators stop at a read error just as at the end of the file; only bad() tells them
  // apart.
  if (in.bad()) throw ToolError(path, 0, "cannot read the score");
  return Parse(text, path);
}

// Voices sound together, so the latest end counts: a phrase of 8 beats at beat 4 makes the pass 12
// long. The phrases must be the list the voice indices were made from.
double Score::PassLength(const Pass& pass, const std::vector<Phrase>& phrases) {
  double length = 0;
  for (const Voice& voice : pass.voices) {
    length = std::max(length, voice.at + phrases[static_cast<size_t>(voice.phrase)].length);
  }
  return length;
}

// Passes follow one another: 12 beats played twice and then 8 once give 32.
double Score::LengthBeats() const {
  double beats = 0;
  for (const Pass& pass : passes) beats += pass.repeat * PassLength(pass, phrases);
  return beats;
}

}  // namespace bt::synth

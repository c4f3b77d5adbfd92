// A prompter for the sound tools' window tests: answers questions from the
// test's script and records what the window said.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/ui/Prompter.h"

namespace sound::ui {

struct Script {
  std::deque<bool> answers;
  std::deque<std::optional<QString>> files;
  QStringList questions, messages, errors, filters;
  std::vector<base::ui::Prompter::Answer> defaults;  // the answer Enter gives, per question
};

// Answers Yes or No from the test's script and records what the window said.
class ScriptedPrompter : public base::ui::Prompter {
 public:
  explicit ScriptedPrompter(Script& s) : s_(s) {}
  Answer Ask(const QString& text, bool, Answer byDefault) override {
    s_.questions << text;
    s_.defaults.push_back(byDefault);
    if (s_.answers.empty()) throw std::logic_error("unexpected question");
    const bool yes = s_.answers.front();
    s_.answers.pop_front();
    return yes ? Yes : No;
  }
  void Inform(const QString& text) override { s_.messages << text; }
  void ShowError(const QString& text) override { s_.errors << text; }
  void ShowWarning(const QString& text) override { s_.messages << text; }
  std::optional<FileChoice> SaveFile(const QString&, const QString&, const QString& filter,
                                     int) override {
    return next(filter);
  }
  std::optional<FileChoice> OpenFile(const QString&, const QString&, const QString& filter,
                                     int) override {
    return next(filter);
  }
  QString BrowseForFolder(const QString&, const QString&) override {
    throw std::logic_error("unexpected folder browser");
  }
  std::optional<QColor> ChooseColor(const QColor&) override {
    throw std::logic_error("unexpected colour dialog");
  }

 private:
  std::optional<FileChoice> next(const QString& filter) {
    s_.filters << filter;
    if (s_.files.empty()) throw std::logic_error("unexpected file dialog");
    auto f = s_.files.front();
    s_.files.pop_front();
    if (!f) return std::nullopt;
    return FileChoice{*f, 1};
  }
  Script& s_;
};

}  // namespace sound::ui

// The questions, messages and file dialogs of the sound tools' windows. The
// program answers them with message boxes and file dialogs; tests install a
// scripted one.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace sound::ui {

class MusicPrompter {
 public:
  virtual ~MusicPrompter() = default;
  // A warning with Yes and No; true for Yes.
  virtual bool Confirm(const QString& text) = 0;
  virtual void Inform(const QString& text) = 0;
  virtual void ShowError(const QString& text) = 0;
  // A warning with an OK button.
  virtual void Warn(const QString& text) { Inform(text); }
  // filter is "text|pattern|text|pattern..."; std::nullopt on cancel.
  virtual std::optional<QString> SaveFileName(const QString& filter) = 0;
  virtual std::optional<QString> OpenFileName(const QString& filter) = 0;
};

// Message boxes and file dialogs over a parent window.
class DialogMusicPrompter : public MusicPrompter {
 public:
  explicit DialogMusicPrompter(QWidget* parent) : parent_(parent) {}
  bool Confirm(const QString& text) override;
  void Inform(const QString& text) override;
  void ShowError(const QString& text) override;
  void Warn(const QString& text) override;
  std::optional<QString> SaveFileName(const QString& filter) override;
  std::optional<QString> OpenFileName(const QString& filter) override;

 private:
  std::optional<QString> fileName(bool save, const QString& filter);
  QWidget* parent_;
};

}  // namespace sound::ui

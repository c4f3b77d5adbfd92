// The questions, messages and file dialogs of the programs' windows. The
// programs answer them with message boxes and file dialogs; tests install a
// scripted prompter.
#pragma once

#include <QColor>
#include <QString>
#include <optional>

class QWidget;

namespace base::ui {

class Prompter {
 public:
  enum Answer { Yes, No, Cancel };
  struct FileChoice {
    QString path;
    int filterEntry = 1;  // counted from 1
  };

  virtual ~Prompter() = default;
  // A warning with Yes and No, or Yes, No and Cancel; Enter gives byDefault.
  // A question whose Yes throws work away defaults to the answer that keeps
  // it. Without Cancel, Esc and the close box answer No; with it, Cancel.
  virtual Answer Ask(const QString& text, bool withCancel, Answer byDefault) = 0;
  Answer Ask(const QString& text, bool withCancel) { return Ask(text, withCancel, Yes); }
  // A message with an OK button.
  virtual void Inform(const QString& text) = 0;
  virtual void ShowError(const QString& text) = 0;
  // A warning with an OK button.
  virtual void ShowWarning(const QString& text) = 0;
  // filter is "text|pattern|text|pattern..."; entry (from 1) is preselected.
  virtual std::optional<FileChoice> SaveFile(const QString& folder, const QString& name,
                                             const QString& filter, int entry) = 0;
  virtual std::optional<FileChoice> OpenFile(const QString& folder, const QString& name,
                                             const QString& filter, int entry) = 0;
  // A folder chosen under title, starting at start when it is longer than one
  // character; "" when none was chosen.
  virtual QString BrowseForFolder(const QString& title, const QString& start) = 0;
  // A colour chosen starting from initial; nothing when cancelled.
  virtual std::optional<QColor> ChooseColor(const QColor& initial) = 0;

  // The path chosen in a file dialog that starts nowhere in particular.
  std::optional<QString> SaveFileName(const QString& filter);
  std::optional<QString> OpenFileName(const QString& filter);
};

// Message boxes and file dialogs over a parent window.
class DialogPrompter : public Prompter {
 public:
  explicit DialogPrompter(QWidget* parent) : parent_(parent) {}
  using Prompter::Ask;
  Answer Ask(const QString& text, bool withCancel, Answer byDefault) override;
  void Inform(const QString& text) override;
  void ShowError(const QString& text) override;
  void ShowWarning(const QString& text) override;
  std::optional<FileChoice> SaveFile(const QString& folder, const QString& name,
                                     const QString& filter, int entry) override;
  std::optional<FileChoice> OpenFile(const QString& folder, const QString& name,
                                     const QString& filter, int entry) override;
  QString BrowseForFolder(const QString& title, const QString& start) override;
  std::optional<QColor> ChooseColor(const QColor& initial) override;

 private:
  std::optional<FileChoice> run(bool save, const QString& folder, const QString& name,
                                const QString& filter, int entry);
  QWidget* parent_;
};

}  // namespace base::ui

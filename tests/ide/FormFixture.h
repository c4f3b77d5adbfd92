// A test fixture with a main window of its own: a temporary folder for the
// settings file and the test's files, and a scripted prompter.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "QtTestSupport.h"
#include "base/TempDir.h"
#include "ide/FrmMain.h"

namespace ide::test {

class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override { ensureQtApp(); }

  // A window past its first activation, with the settings file in dir.
  std::unique_ptr<TFormMain> makeForm() {
    auto form = std::make_unique<TFormMain>(dir.file("q.ini"));
    form->SetPrompter(&prompter);
    form->FormActivate();
    return form;
  }

  tvc::test::TempDir dir;
  ScriptedPrompter prompter;
};

}  // namespace ide::test

// The OpenGL driver: the frame as a 1280-texel-wide texture (each pixel twice,
// the in-between lines shaded or the interlace fields alternating), drawn as
// one quad, with the CRT fragment shader when CrtEmulation is on. The shader
// is "CRT.glsl" beside the program when that file exists, else the built-in
// one; a shader that does not compile is reported and the built-in one used
// from the next frame on.
#pragma once

#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <memory>
#include <string>

#include "emu/host/ScreenView.h"

namespace emu::host {

class GlScreen : public QOpenGLWidget, protected QOpenGLFunctions, public ScreenSurface {
  Q_OBJECT
 public:
  GlScreen(VideoContext& ctx, const std::string& programFolder, QWidget* parent = nullptr);
  ~GlScreen() override;
  QWidget* widget() override { return this; }
  void present() override;
  QImage presentedImage() override;
  // Drawing into the grab's own frame buffer always takes the frame buffer's picture.
  QImage frameImage() override { return grabFramebuffer(); }

  // Whether this system can make an OpenGL context at all.
  static bool available();

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  bool ensureCrtProgram();
  void releaseShader();

  VideoContext& ctx_;
  GlTexture texture_;
  GLuint textureId_ = 0;
  bool textureDoubleScan_ = false;
  std::unique_ptr<QOpenGLShaderProgram> plain_;
  std::unique_ptr<QOpenGLShaderProgram> crt_;
  std::string customShader_;  // "CRT.glsl" text, empty for the built-in one
};

}  // namespace emu::host

#include "emu/host/GlScreen.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <cstdio>

#include "base/Files.h"

namespace emu::host {

namespace {

const char* kVertexShader = R"(
attribute vec2 position;
attribute vec2 texCoord;
void main() {
  gl_TexCoord[0] = vec4(texCoord, 0.0, 1.0);
  gl_Position = vec4(position, 0.0, 1.0);
}
)";

const char* kPlainShader = R"(
uniform sampler2D textureID;
void main() { gl_FragColor = texture2D(textureID, gl_TexCoord[0].xy); }
)";

const char* kCrtShader = R"(
uniform sampler2D textureID;
uniform sampler2D paletteID;
uniform float palMode;
uniform float interlacedLineShade;
uniform vec2 sourceTextureSize;
uniform vec2 resolution;

vec3 rgb2yuv(vec3 c) {
  return vec3(0.299 * c.r + 0.587 * c.g + 0.114 * c.b,
              -0.147 * c.r - 0.289 * c.g + 0.436 * c.b,
              0.615 * c.r - 0.515 * c.g - 0.100 * c.b);
}

vec3 yuv2rgb(vec3 c) {
  return vec3(c.x + 1.140 * c.z, c.x - 0.395 * c.y - 0.581 * c.z, c.x + 2.032 * c.y);
}

void main() {
  vec2 tc = gl_TexCoord[0].xy;
  float dx = 1.0 / 1280.0;
  float dy = (sourceTextureSize.y / 288.0) / sourceTextureSize.y;
  vec3 cur[8];
  vec3 sumUp = vec3(0.0);
  vec3 sumCur = vec3(0.0);
  for (int i = 0; i < 8; i++) {
    float off = float(i - 5) * dx;
    cur[i] = rgb2yuv(texture2D(textureID, vec2(tc.x + off, tc.y)).rgb);
    sumCur += cur[i];
    sumUp += rgb2yuv(texture2D(textureID, vec2(tc.x + off, tc.y - dy)).rgb);
  }
  float luma = 0.07 * (cur[3].x + cur[7].x) + 0.17 * (cur[4].x + cur[6].x) + 0.52 * cur[5].x;
  vec3 chroma = (palMode * sumUp + sumCur) / 8.0 / (palMode + 1.0);
  gl_FragColor = vec4(yuv2rgb(vec3(luma, chroma.y, chroma.z)), 0.0);
}
)";

// The quad's vertex shader with a fragment shader; linked when the fragment
// shader compiled (compiled), else the program's log says why it did not.
std::unique_ptr<QOpenGLShaderProgram> quadProgram(const char* fragment, bool& compiled) {
  auto program = std::make_unique<QOpenGLShaderProgram>();
  program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
  compiled = program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment);
  program->bindAttributeLocation("position", 0);
  program->bindAttributeLocation("texCoord", 1);
  if (compiled) program->link();
  return program;
}

}  // namespace

bool GlScreen::available() {
  QOpenGLContext context;
  if (!context.create()) return false;
  QOffscreenSurface surface;
  surface.create();
  return context.makeCurrent(&surface);
}

GlScreen::GlScreen(VideoContext& ctx, const std::string& programFolder, QWidget* parent)
    : QOpenGLWidget(parent), ctx_(ctx) {
  setFocusPolicy(Qt::NoFocus);
  const std::string path = base::files::joinPath(programFolder, "CRT.glsl");
  if (auto text = base::files::readText(path)) {
    customShader_ = *text;
    std::fprintf(stderr, "OpenGL fragment shader:\n  '%s'\nloaded successfully.\n", path.c_str());
  } else {
    std::fprintf(stderr, "%s not found in executable folder. Using built-in shader.\n", "CRT.glsl");
  }
}

GlScreen::~GlScreen() {
  makeCurrent();
  if (textureId_) glDeleteTextures(1, &textureId_);
  plain_.reset();
  crt_.reset();
  doneCurrent();
}

void GlScreen::initializeGL() {
  initializeOpenGLFunctions();
  glClearColor(0, 0, 0, 1);
  bool compiled = false;
  plain_ = quadProgram(kPlainShader, compiled);
}

void GlScreen::releaseShader() {
  crt_.reset();
  customShader_.clear();
}

bool GlScreen::ensureCrtProgram() {
  if (crt_) return true;
  const char* source = customShader_.empty() ? kCrtShader : customShader_.c_str();
  bool compiled = false;
  auto program = quadProgram(source, compiled);
  if (!compiled) {
    std::fprintf(stderr, "Failed to compile shader.\n%s\n", program->log().toLocal8Bit().data());
    releaseShader();  // the next frame compiles the built-in shader
    return false;
  }
  crt_ = std::move(program);
  return true;
}

void GlScreen::present() { repaint(); }

void GlScreen::paintGL() {
  const int W = width() * devicePixelRatio(), H = height() * devicePixelRatio();
  Rect view{0, 0, W, H};
  if (ctx_.keepAspectRatio && ctx_.fullScreen) view = openglLetterbox(W, H);
  glViewport(0, 0, W, H);
  glClear(GL_COLOR_BUFFER_BIT);
  glViewport(view.x, H - view.y - view.h, view.w, view.h);
  if (!ctx_.frame) return;

  if (textureDoubleScan_ != ctx_.doubleScan && textureId_) {
    glDeleteTextures(1, &textureId_);
    textureId_ = 0;
  }
  textureDoubleScan_ = ctx_.doubleScan;
  texture_.doubleScan = ctx_.doubleScan;
  texture_.fill(ctx_.frame, ctx_.palette, ctx_.interlace, ctx_.fieldParity, ctx_.interlaceShade);
  glActiveTexture(GL_TEXTURE0);
  if (!textureId_) {
    glGenTextures(1, &textureId_);
    glBindTexture(GL_TEXTURE_2D, textureId_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glBindTexture(GL_TEXTURE_2D, textureId_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1280, texture_.rows(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
               texture_.texels.data());

  QOpenGLShaderProgram* program = plain_.get();
  if (ctx_.crtEmulation && ensureCrtProgram()) {
    program = crt_.get();
    program->bind();
    program->setUniformValue("textureID", 0);
    program->setUniformValue("paletteID", 1);
    program->setUniformValue("palMode", 1.0f);
    program->setUniformValue("interlacedLineShade", ctx_.interlaceShade / 100.0f);
    program->setUniformValue("sourceTextureSize", QVector2D(1280.0f, 576.0f));
    program->setUniformValue("resolution", QVector2D(640.0f, 288.0f));
  } else {
    program->bind();
    program->setUniformValue("textureID", 0);
  }
  // The texture's first row at the top of the picture.
  static const GLfloat quad[] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1};
  program->enableAttributeArray(0);
  program->enableAttributeArray(1);
  program->setAttributeArray(0, GL_FLOAT, quad, 2, 4 * sizeof(GLfloat));
  program->setAttributeArray(1, GL_FLOAT, quad + 2, 2, 4 * sizeof(GLfloat));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  program->disableAttributeArray(0);
  program->disableAttributeArray(1);
  program->release();
}

QImage GlScreen::presentedImage() { return grabFramebuffer(); }

}  // namespace emu::host

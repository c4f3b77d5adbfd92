// The atlas strip: every sprite's picture side by side, stretched to the
// strip's height with the target's pixel aspect (a 16-colour pixel twice as
// wide as high), the export marker bar under each picture (green exported,
// red not), and the arrow with the index under the selected one. A click on a
// picture reports its index.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

#include "gfx/Worksheet.h"

class QLabel;

namespace gfx::ui {

class SpriteAtlasView : public QWidget {
  Q_OBJECT

 public:
  explicit SpriteAtlasView(const Worksheet& sheet, QWidget* parent = nullptr);

  // Called with the index of the picture clicked.
  std::function<void(int)> OnPictureClick;

  // Rebuilds the pictures of every sprite (LayoutAtlas) or of one
  // (RefreshAtlasImage).
  void LayoutAtlas();
  void RefreshAtlasImage(int index);
  // The rectangle of sprite i's picture; empty when there is none.
  QRect AtlasImageRect(int index) const;
  QRect ExportMarkerRect(int index) const;
  // Width the strip needs: after the last picture, 3 pixels of space.
  int NeededWidth() const;
  void PlaceAtlasMarker();

  QLabel* LblSprAtlasMarker = nullptr;
  QLabel* LblSpriteIndex = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int pictureWidth(const SpriteArrayElement& sprite) const;
  const Worksheet& sheet_;
  std::vector<QImage> pictures_;
  std::vector<QRect> rects_;
};

}  // namespace gfx::ui

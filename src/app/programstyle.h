#pragma once
// The platform's widget style as the program uses it. The style reads a few of its own
// pictures (the menu bar's extension button) from Qt's files without naming their type; a
// picture read that way makes Qt load and ask every picture plug-in installed, at start,
// for a button that shows only when the menu bar is too narrow. Here those pictures are
// read as the PNG files they are, and look the same.

#include <QProxyStyle>

class TProgramStyle : public QProxyStyle {
 public:
  // The style named baseStyle (QStyleFactory's key).
  explicit TProgramStyle(const QString& baseStyle);

  QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;
};

// The program's widget style: the pictures it reads itself look as the platform style's
// and load no picture plug-in.
#include "app/programstyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QStyleOption>

namespace {

// Searches the process's own memory map for lines whose path holds "/imageformats/", the folder Qt
// loads picture plug-ins from. The result is empty when none is mapped or the map cannot be
// opened.
QString LoadedPlugIns() {
  QFile maps("/proc/self/maps");
  if (!maps.open(QIODevice::ReadOnly)) return {};
  QString found;
  for (const QString& line : QString::fromUtf8(maps.readAll()).split('\n'))
    if (line.contains("/imageformats/")) found += line + '\n';
  return found;
}

TEST(ProgramStyle, TheExtensionPicturesAreThePlatformStylesAndLoadNoPicturePlugIn) {
  // The baseline: a plug-in mapped before the style is set would make the later checks say nothing
  // about it.
  ASSERT_EQ(LoadedPlugIns(), QString());
  // QApplication takes ownership of the style, so nothing deletes it here.
  QApplication::setStyle(new TProgramStyle(QApplication::style()->name()));
  auto& style = *static_cast<TProgramStyle*>(QApplication::style());
  QMenuBar bar;  // its extension button takes the picture as it is made
  EXPECT_EQ(LoadedPlugIns(), QString());
  const struct {
    QStyle::StandardPixmap picture;
    Qt::LayoutDirection direction;
  } cases[] = {{QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight},
               {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft},
               {QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight}};
  // All of these are fetched before the platform style is asked for its own, so the check after
  // the loop sees only what this style loaded.
  std::vector<QIcon> ours;
  for (const auto& c : cases) {
    QStyleOption option;
    option.direction = c.direction;
    ours.push_back(style.standardIcon(c.picture, &option));
  }
  EXPECT_EQ(LoadedPlugIns(), QString()) << "the pictures are read as the PNG files they are";
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    QStyleOption option;
    option.direction = cases[i].direction;
    const QIcon platform = style.baseStyle()->standardIcon(cases[i].picture, &option);
    ASSERT_FALSE(ours[i].isNull());
    // The loop below walks only the platform's sizes, so an extra size in ours would slip past it
    // without this.
    ASSERT_EQ(ours[i].availableSizes(), platform.availableSizes());
    // QImage counts images of different formats as unequal, hence one common format before
    // comparing pixels.
    for (const QSize& size : platform.availableSizes())
      EXPECT_EQ(ours[i].pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
                platform.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32))
          << size.width() << "x" << size.height();
  }
  // Any other picture is the platform style's own.
  const QIcon other = style.standardIcon(QStyle::SP_DialogOkButton);
  EXPECT_EQ(other.availableSizes(), style.baseStyle()->standardIcon(QStyle::SP_DialogOkButton).availableSizes());
}

}  // namespace

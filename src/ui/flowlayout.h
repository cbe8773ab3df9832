#pragma once
// A layout that places its widgets side by side at their preferred sizes and starts a new row
// where the width runs out, as a wrapping tool bar does; its height follows its width.

#include <QLayout>
#include <QList>

class TFlowLayout : public QLayout {
 public:
  // spacing: between the widgets of a row and between the rows.
  explicit TFlowLayout(QWidget* parent, int spacing = 4);
  ~TFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the items in rect (only measures when place is false); the height used.
  int Arrange(const QRect& rect, bool place) const;

  QList<QLayoutItem*> items_;
  int spacing_;
};

#pragma once

#include <QItemDelegate>

// Edits numbers in table cells with a spin box of a given number of decimals.
class HDoubleSpinBoxDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit HDoubleSpinBoxDelegate(QObject *parent = nullptr);

    // For editors opened from now on, and for the numbers the cells show.
    void setDecimals(int decimals);
    int decimals() const { return m_decimals; }
    // What a cell shows: a number with the decimals (the stored value is not rounded), any other
    // value as its text.
    QString displayText(const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

signals:
    void valueChanged(double);

protected:
    // Tab stores the value and leaves the table, as from the table itself.
    bool eventFilter(QObject *object, QEvent *event) override;
    void drawDisplay(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                     const QString &text) const override;

private:
    int m_decimals = 4;
    // The text of the cell being painted, in place of the base class's own.
    mutable QString m_paintedText;
    mutable bool m_painting = false;
};

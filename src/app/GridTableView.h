#pragma once

#include <QTableView>

// A grid that shows a text in its empty area while it has no rows. Cells whose
// TableModel::FocusableRole is false pass the focus on to the nearest cell of the
// same row that takes it.
class GridTableView : public QTableView
{
    Q_OBJECT

public:
    explicit GridTableView(QWidget *parent = nullptr);

    QString emptyText() const { return m_emptyText; }
    void setEmptyText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    QString m_emptyText;
    bool m_redirecting = false;
};

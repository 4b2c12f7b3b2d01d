#include "app/SpinBoxDelegate.h"

#include "app/Application.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>

#include <climits>
#include <cmath>

SpinBoxDelegate::SpinBoxDelegate(double minimum, double maximum, int decimals, QObject *parent)
    : CellDelegate(parent), m_min(minimum), m_max(maximum), m_decimals(decimals)
{
}

QWidget *SpinBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    QAbstractSpinBox *editor = nullptr;
    const QPersistentModelIndex where(index);
    // Each change goes to the table at once, so totals follow the typing.
    auto commit = [this, where](QWidget *w) {
        if (where.isValid())
            emit const_cast<SpinBoxDelegate *>(this)->commitData(w);
    };
    if (m_decimals == 0) {
        auto *sb = new QSpinBox(parent);
        sb->setRange(int(std::max<double>(m_min, INT_MIN)), int(std::min<double>(m_max, INT_MAX)));
        connect(sb, &QSpinBox::valueChanged, sb, [sb, commit] { commit(sb); });
        editor = sb;
    } else {
        auto *sb = new QDoubleSpinBox(parent);
        sb->setDecimals(m_decimals);
        sb->setRange(m_min, m_max);
        connect(sb, &QDoubleSpinBox::valueChanged, sb, [sb, commit] { commit(sb); });
        editor = sb;
    }
    editor->setFrame(false);
    editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    editor->setKeyboardTracking(true);
    const QVariant background = index.data(Qt::BackgroundRole);
    QPalette pal = editor->palette();
    if (background.canConvert<QColor>()) {
        pal.setColor(QPalette::Base, background.value<QColor>());
        editor->setAutoFillBackground(true);
    }
    // Only the editor being typed in shows its selection.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Base));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Text));
    editor->setPalette(pal);
    editor->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
    return editor;
}

void SpinBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant v = index.data(Qt::EditRole);
    // Writing the same value back would disturb the typing in progress.
    if (auto *sb = qobject_cast<QSpinBox *>(editor)) {
        const int value = v.isValid() ? v.toInt() : 0;
        if (sb->value() != value) {
            const QSignalBlocker block(sb);
            sb->setValue(value);
        }
    } else if (auto *dsb = qobject_cast<QDoubleSpinBox *>(editor)) {
        const double value = v.isValid() ? v.toDouble() : 0.0;
        if (std::abs(dsb->value() - value) > 1e-9) {
            const QSignalBlocker block(dsb);
            dsb->setValue(value);
        }
    }
}

QVariant SpinBoxDelegate::editorValue(QWidget *editor) const
{
    if (auto *sb = qobject_cast<QSpinBox *>(editor))
        return sb->value();
    if (auto *dsb = qobject_cast<QDoubleSpinBox *>(editor))
        return dsb->value();
    return {};
}

void SpinBoxDelegate::restoreEditorValue(QWidget *editor, const QVariant &value) const
{
    const QSignalBlocker block(editor);
    if (auto *sb = qobject_cast<QSpinBox *>(editor))
        sb->setValue(value.toInt());
    else if (auto *dsb = qobject_cast<QDoubleSpinBox *>(editor))
        dsb->setValue(value.toDouble());
}

// The value an editor had when it took the keyboard, which Escape puts back (held in a
// list of one, since a value may itself be null).
static const char kValueAtEntry[] = "valueAtEntry";

bool SpinBoxDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QAbstractSpinBox *>(object);
    if (!editor)
        return CellDelegate::eventFilter(object, event);
    if (event->type() == QEvent::FocusIn) {
        editor->setProperty(kValueAtEntry, QVariantList{editorValue(editor)});
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // The text as typed, fixed up to the editor's range, is the cell's value.
            editor->interpretText();
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            return true;
        }
        if (plain && key->key() == Qt::Key_Escape) {
            if (const QVariant entry = editor->property(kValueAtEntry); entry.isValid())
                restoreEditorValue(editor, entry.toList().value(0));
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            return true;
        }
    }
    return CellDelegate::eventFilter(object, event);
}

void SpinBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const QVariant value = editorValue(editor);
    if (!value.isValid())
        return;
    const QVariant old = index.data(Qt::EditRole);
    if (old.isValid() && old == value)
        return;
    // Runs from the editor's signal: an error stops here, not inside Qt's editing.
    Application::guarded([&] { model->setData(index, value, Qt::EditRole); });
}

void SpinBoxDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                           const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

// Opens the editor of a cell for good. The view selects the text of an editor it
// opens, which in editors shown in every row would paint every number as selected;
// the selection is dropped so the numbers look like plain cells.
static void openForGood(QAbstractItemView *view, const QModelIndex &index)
{
    view->openPersistentEditor(index);
    QWidget *editor = view->indexWidget(index);
    // Tab passes the editors by (it leaves the grid); a click or typing on the cell opens one.
    if (editor)
        editor->setFocusPolicy(Qt::ClickFocus);
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(editor); spin && !spin->hasFocus()) {
        if (auto *line = spin->findChild<QLineEdit *>())
            line->deselect();
    }
}

void SpinBoxDelegate::keepEditorsOpen(QAbstractItemView *view, int column)
{
    QPointer<QAbstractItemView> v(view);
    auto openAll = [v, column] {
        if (!v || !v->model())
            return;
        for (int r = 0; r < v->model()->rowCount(); ++r) {
            const QModelIndex idx = v->model()->index(r, column);
            if (!v->isPersistentEditorOpen(idx))
                openForGood(v, idx);
        }
    };
    QAbstractItemModel *model = view->model();
    connect(model, &QAbstractItemModel::modelReset, view, openAll);
    connect(model, &QAbstractItemModel::layoutChanged, view, openAll);
    connect(model, &QAbstractItemModel::rowsInserted, view,
            [v, column](const QModelIndex &parent, int first, int last) {
        if (!v || parent.isValid())
            return;
        for (int r = first; r <= last; ++r)
            openForGood(v, v->model()->index(r, column));
    });
    openAll();
}

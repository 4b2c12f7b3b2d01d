#include "app/CartGrid.h"

#include "app/Application.h"
#include "app/ButtonDelegate.h"
#include "app/ColumnLayout.h"
#include "app/Look.h"
#include "app/PagePictures.h"
#include "app/PriceItemsModel.h"
#include "app/SpinBoxDelegate.h"
#include "app/TableCursorLink.h"
#include "app/TableModel.h"
#include "data/Cart.h"
#include "data/PriceCatalog.h"

#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

enum class Column { Name, Count, SubTotal, Discount, SubTotalDiscount, Delete };

// What tells the two cart grids apart.
struct Setup
{
    QList<Column> columns; // in the order shown
    QStringView sumField; // the cart field the sum strip adds up
    int countMinimum = 0;
    bool spinButtons = true; // up/down buttons in the count editors
    QString deleteHint;
    CartSumStrip::Look strip;
};

Setup setupFor(CartGrid::Mode mode)
{
    if (mode == CartGrid::Mode::Cart) {
        // The price page's sum strip, 64 pixels under the cart: the sum starts 94 pixels
        // from its left on the caption's line, the note sits at the bottom edge, the
        // page's buttons at the top right.
        return {.columns = {Column::Name, Column::Count, Column::SubTotal, Column::Delete},
                .sumField = CartField::ItemSubTotal,
                .countMinimum = 0,
                .spinButtons = true,
                .deleteHint = QStringLiteral("Удалить из заказа"),
                .strip = {.name = QStringLiteral("cartSumStrip"),
                          .captionName = QStringLiteral("sumCaption"),
                          .sumName = QStringLiteral("sumLabel"),
                          .noteName = QStringLiteral("sumNote"),
                          .height = 64,
                          .margins = QMargins(3, 3, 1, 3),
                          .sumIndent = 94 - 3,
                          .sumGap = 4,
                          .noteAtBottom = true,
                          .noteRightInset = 2}};
    }
    // The wizard's first page: counts and discounts are typed; the count shows what
    // the order would carry, also 0 (the wizard does not go on with it); the 36-pixel
    // strip has the sum 93 pixels from the left and the note right below.
    return {.columns = {Column::Name, Column::Count, Column::SubTotal, Column::Discount, Column::SubTotalDiscount,
                        Column::Delete},
            .sumField = CartField::ItemSubTotalDiscount,
            .countMinimum = 0,
            .spinButtons = false,
            .deleteHint = QStringLiteral("Удалить из корзины"),
            .strip = {.name = QStringLiteral("orderSumStrip"),
                      .captionName = QStringLiteral("sumCaption"),
                      .sumName = QStringLiteral("sumLabel"),
                      .noteName = QStringLiteral("sumNote"),
                      .height = 36,
                      .margins = QMargins(0, 2, 0, 0),
                      .sumIndent = 93,
                      .sumGap = 0,
                      .noteAtBottom = false,
                      .noteRightInset = 0}};
}

// The cart's number editors: every change goes to the cart at once; the wizard's
// are typed, without spin buttons.
class NumberDelegate : public SpinBoxDelegate
{
public:
    NumberDelegate(double minimum, double maximum, int decimals, bool spinButtons, QObject *parent)
        : SpinBoxDelegate(minimum, maximum, decimals, parent), m_spinButtons(spinButtons)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return prepare(SpinBoxDelegate::createEditor(parent, option, index));
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // Called from inside the view: a refused write is reported here.
        Application::guarded([&] { SpinBoxDelegate::setModelData(editor, model, index); });
    }

protected:
    QWidget *prepare(QWidget *editor) const
    {
        auto *spin = qobject_cast<QAbstractSpinBox *>(editor);
        if (!spin)
            return editor;
        if (!m_spinButtons)
            spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // The view selects an opened editor's text; in editors kept open in every
        // row that would paint every number as selected.
        QMetaObject::invokeMethod(
            spin,
            [spin] {
            if (auto *line = spin->findChild<QLineEdit *>(); line && !spin->hasFocus())
                line->deselect();
            },
            Qt::QueuedConnection);
        return editor;
    }

private:
    bool m_spinButtons;
};

// A fraction editor whose empty text stands for no value: a line without a
// discount shows an empty cell and stays without one until a number is typed;
// clearing the text takes the value away again.
class OptionalNumberBox final : public QDoubleSpinBox
{
public:
    explicit OptionalNumberBox(QWidget *parent) : QDoubleSpinBox(parent)
    {
        // Connected after the box's own handler: the value is current when this runs.
        connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
            const bool empty = text.trimmed().isEmpty();
            if (empty != m_empty) {
                m_empty = empty;
                if (emptinessChanged)
                    emptinessChanged();
            }
        });
    }

    // Called when the text becomes empty or stops being empty.
    std::function<void()> emptinessChanged;

    QVariant optionalValue() const { return lineEdit()->text().trimmed().isEmpty() ? QVariant() : QVariant(value()); }
    void setOptionalValue(const QVariant &v)
    {
        m_empty = !v.isValid();
        {
            const QSignalBlocker block(this);
            setValue(m_empty ? 0.0 : v.toDouble());
        }
        const QSignalBlocker block(lineEdit());
        lineEdit()->setText(textFromValue(value()));
    }

    QString textFromValue(double v) const override { return m_empty ? QString() : QDoubleSpinBox::textFromValue(v); }
    QValidator::State validate(QString &text, int &pos) const override
    {
        return text.trimmed().isEmpty() ? QValidator::Acceptable : QDoubleSpinBox::validate(text, pos);
    }
    double valueFromText(const QString &text) const override
    {
        return text.trimmed().isEmpty() ? value() : QDoubleSpinBox::valueFromText(text);
    }
    void stepBy(int steps) override
    {
        const bool wasEmpty = std::exchange(m_empty, false);
        QDoubleSpinBox::stepBy(steps);
        if (wasEmpty && emptinessChanged)
            emptinessChanged();
    }

private:
    bool m_empty = true;
};

// The discount editor: null shows as an empty cell and is written back as null,
// so entering and leaving the cell changes nothing.
class OptionalNumberDelegate final : public NumberDelegate
{
public:
    using NumberDelegate::NumberDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The plain editor is made for its looks (tint, frame, range); the optional one takes them over.
        std::unique_ptr<QWidget> made(SpinBoxDelegate::createEditor(parent, option, index));
        auto *plain = qobject_cast<QDoubleSpinBox *>(made.get());
        if (!plain)
            return prepare(made.release());
        auto *box = new OptionalNumberBox(parent);
        box->setFrame(plain->hasFrame());
        box->setAlignment(plain->alignment());
        box->setKeyboardTracking(plain->keyboardTracking());
        box->setDecimals(plain->decimals());
        box->setRange(plain->minimum(), plain->maximum());
        box->setAutoFillBackground(plain->autoFillBackground());
        box->setPalette(plain->palette());
        box->setAccessibleName(plain->accessibleName());
        const QPersistentModelIndex where(index);
        auto commit = [this, box, where] {
            if (where.isValid())
                emit const_cast<OptionalNumberDelegate *>(this)->commitData(box);
        };
        connect(box, &QDoubleSpinBox::valueChanged, box, commit);
        box->emptinessChanged = commit;
        return prepare(box);
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *box = dynamic_cast<OptionalNumberBox *>(editor);
        if (!box)
            return NumberDelegate::setEditorData(editor, index);
        // Writing the same value back would disturb the typing in progress.
        const QVariant v = index.data(Qt::EditRole);
        if (box->optionalValue() != v)
            box->setOptionalValue(v);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *box = dynamic_cast<OptionalNumberBox *>(editor);
        if (!box)
            return NumberDelegate::setModelData(editor, model, index);
        const QVariant value = box->optionalValue();
        if (index.data(Qt::EditRole) != value)
            Application::guarded([&] { model->setData(index, value, Qt::EditRole); });
    }

protected:
    QVariant editorValue(QWidget *editor) const override
    {
        auto *box = dynamic_cast<OptionalNumberBox *>(editor);
        return box ? box->optionalValue() : NumberDelegate::editorValue(editor);
    }
    void restoreEditorValue(QWidget *editor, const QVariant &value) const override
    {
        if (auto *box = dynamic_cast<OptionalNumberBox *>(editor))
            box->setOptionalValue(value);
        else
            NumberDelegate::restoreEditorValue(editor, value);
    }
};

// Where the columns with editors and buttons stand; -1 for one the grid lacks.
struct ColumnPlaces
{
    int count = -1;
    int discount = -1;
    int remove = -1;
};

QList<TableModel::Column> modelColumns(const Setup &setup, const Cart &cart, const PriceCatalog &price,
                                       ColumnPlaces &places)
{
    using ModelColumn = TableModel::Column;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    auto number = [right](QStringView field, const QString &caption, int width) {
        ModelColumn c = ModelColumn::ofField(field, caption, width);
        c.editable = true;
        c.sortable = false;
        c.alignment = right;
        c.fill = TableModel::Column::Fill::Editable;
        return c;
    };
    // CartTableViewItemSubTotalGetDisplayText and ...ItemSubTotalDiscountGetDisplayText:
    // empty for null, "дог." for 0, else the amount in the current currency.
    // A withdrawn item's line counts nothing: a dash in place of its amounts.
    auto amount = [right, prices = &price, lines = &cart](QStringView field, const QString &caption) {
        ModelColumn c = ModelColumn::ofField(field, caption, 88);
        c.sortable = false;
        c.alignment = right;
        c.displayText = [prices, lines](int row, const QVariant &value) {
            return lines->isWithdrawnRow(row) ? QStringLiteral("—") : prices->subTotalText(value);
        };
        c.foreground = [lines](int row) { return lines->isWithdrawnRow(row) ? Look::withdrawn() : QColor(); };
        return c;
    };

    QList<ModelColumn> columns;
    for (Column column : setup.columns) {
        switch (column) {
        case Column::Name: {
            ModelColumn c = ModelColumn::ofField(CartField::ItemName, QStringLiteral("Наименование"));
            c.sortable = false;
            c.focusable = false;
            c.foreground = [lines = &cart](int row) {
                return lines->isWithdrawnRow(row) ? Look::withdrawn() : QColor();
            };
            // The mark is part of the name, so that it also shows on the highlighted line.
            c.displayText = [lines = &cart](int row, const QVariant &value) {
                return lines->isWithdrawnRow(row)
                    ? value.toString() + QStringLiteral(" (") + PriceCatalog::withdrawnMark() + u')'
                    : value.toString();
            };
            c.toolTip = [lines = &cart](int row) {
                return lines->isWithdrawnRow(row) ? PriceCatalog::withdrawnMark() : QString();
            };
            c.accessibleText = [lines = &cart](int row) {
                const QString name = lines->table().valueAt(row, CartField::ItemName).toString();
                return lines->isWithdrawnRow(row) ? name + QStringLiteral(", ") + PriceCatalog::withdrawnMark() : name;
            };
            columns.append(c);
            break;
        }
        case Column::Count:
            places.count = int(columns.size());
            columns.append(number(CartField::Count, QStringLiteral("Кол-во"), 47));
            break;
        case Column::SubTotal:
            columns.append(amount(CartField::ItemSubTotal, QStringLiteral("Стоимость")));
            columns.last().focusable = false;
            break;
        case Column::Discount:
            places.discount = int(columns.size());
            columns.append(number(CartField::Discount, QStringLiteral("Скидка,%"), 60));
            break;
        case Column::SubTotalDiscount:
            columns.append(amount(CartField::ItemSubTotalDiscount, QStringLiteral("Со скидкой")));
            break;
        case Column::Delete: {
            places.remove = int(columns.size());
            ModelColumn c = ModelColumn::ofButtons(23);
            c.accessibleText = [hint = setup.deleteHint](int) { return hint; };
            columns.append(c);
            break;
        }
        }
    }
    return columns;
}

} // namespace

CartGrid::CartGrid(Cart &cart, const PriceCatalog &price, Mode mode, QWidget *parent)
    : GridTableView(parent), m_cart(cart), m_price(price)
{
    const Setup setup = setupFor(mode);
    m_sumField = setup.sumField;
    ColumnPlaces places;
    m_model = new TableModel(&cart.table(), modelColumns(setup, cart, price, places), this);
    setUpView();
    m_countColumn = places.count;
    setUpEditors(places.count, setup.countMinimum, setup.spinButtons, places.discount);
    if (places.remove >= 0)
        setUpDeleteButton(places.remove, setup.deleteHint);
    m_link = new TableCursorLink(this, m_model);
    followChanges();
    m_strip = new CartSumStrip(setup.strip, parent);
}

CartGrid::~CartGrid() = default;

void CartGrid::setUpView()
{
    setObjectName(QStringLiteral("cartView"));
    setAccessibleName(QStringLiteral("Корзина"));
    setEmptyText(QStringLiteral("Добавьте товары в корзину"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    setMouseTracking(true);
    setWordWrap(false);
    setModel(m_model);
    QHeaderView *header = horizontalHeader();
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    applyColumnLayout(header, m_model);
    setItemDelegate(new CellDelegate(this));
}

void CartGrid::setUpEditors(int countColumn, int countMinimum, bool spinButtons, int discountColumn)
{
    // The count editor is shown in every row, and so is the discount editor; the cart is small.
    if (countColumn >= 0) {
        setItemDelegateForColumn(countColumn, new NumberDelegate(countMinimum, Cart::maxCount, 0, spinButtons, this));
        SpinBoxDelegate::keepEditorsOpen(this, countColumn);
    }
    if (discountColumn >= 0) {
        // Discounts go up to 100 % and take fractions.
        setItemDelegateForColumn(discountColumn, new OptionalNumberDelegate(0, 100, 2, false, this));
        SpinBoxDelegate::keepEditorsOpen(this, discountColumn);
    }
}

void CartGrid::setUpDeleteButton(int column, const QString &hint)
{
    CellButton remove = CellButton::picture(PagePictures::remove(), hint);
    // Space and Enter press a cell's only button; Delete presses it too.
    remove.key = Qt::Key_Delete;
    m_deleteDelegate = new ButtonDelegate({remove}, this);
    m_deleteDelegate->attach(this);
    setItemDelegateForColumn(column, m_deleteDelegate);
    connect(m_deleteDelegate, &ButtonDelegate::buttonClicked, this, &CartGrid::buttonClicked);
}

void CartGrid::followChanges()
{
    // The totals follow every change of the cart.
    auto changed = [this] { emit summaryChanged(); };
    connect(m_model, &QAbstractItemModel::modelReset, this, changed);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(m_model, &QAbstractItemModel::dataChanged, this, changed);

    // The amounts depend on the currencies; a price reload changes them record by
    // record, so redraw once it has settled.
    m_currencyChanged.setSingleShot(true);
    m_currencyChanged.setInterval(0);
    connect(&m_currencyChanged, &QTimer::timeout, this, [this] {
        Application::guarded([this] {
            m_model->refreshAll();
            emit currenciesChanged();
            emit summaryChanged();
        });
    });
    auto currenciesChanged = [this] { m_currencyChanged.start(); };
    const MemTable *currencies = &m_price.currencies();
    connect(currencies, &MemTable::modelReset, this, currenciesChanged);
    connect(currencies, &MemTable::rowInserted, this, currenciesChanged);
    connect(currencies, &MemTable::rowRemoved, this, currenciesChanged);
    connect(currencies, &MemTable::rowChanged, this, currenciesChanged);
    connect(currencies, &MemTable::currentChanged, this, currenciesChanged);
    // A new price list may withdraw items of the cart's lines.
    connect(&m_price, &PriceCatalog::priceChangesUpdated, this, currenciesChanged);
}

void CartGrid::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && m_countColumn >= 0 &&
        m_model->rowCount() > 0) {
        // The line the cart is on (the first without one), at its count.
        const int row = currentIndex().isValid() ? currentIndex().row() : 0;
        const QModelIndex count = m_model->index(row, m_countColumn);
        if (currentIndex() != count)
            selectionModel()->setCurrentIndex(count, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    GridTableView::focusInEvent(event);
    if (currentIndex().isValid())
        scrollTo(currentIndex());
}

void CartGrid::updateTotals()
{
    const Cart::Totals totals = m_cart.totalsFor(m_sumField);
    if (totals.visible)
        m_strip->showTotals(totals.sumText, totals.showNote);
    else
        m_strip->hideTotals();
}

void CartGrid::deleteCurrentLine(int buttonIndex)
{
    if (buttonIndex != 0 || m_cart.table().isEmpty())
        return;
    m_cart.table().remove();
}

void CartGrid::buttonClicked(const QModelIndex &index, int button)
{
    // The button's row becomes the focused row and the cart's current line first.
    Application::guarded([&] {
        const QVariant row = index.data(TableModel::TableRowRole);
        if (!row.isValid())
            return;
        if (currentIndex().row() != index.row())
            setCurrentIndex(index);
        m_cart.table().setCurrentRow(row.toInt());
        emit deleteClicked(button);
    });
}

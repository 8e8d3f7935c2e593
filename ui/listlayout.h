#pragma once
#include <QColor>
#include <QString>

#include <functional>

class DataSet;
class QAbstractItemModel;
class QBoxLayout;
class QDateEdit;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;
class QWidget;

// The shape every list window shares: bands of controls (a search row on top,
// a row of buttons at the bottom) around one or more grids, from top to
// bottom in the order they are declared. A list window declares its bands and
// grids here and keeps only its statements, column layout and handlers.
namespace listlayout {

// A band across the window: controls from left to right in the order they
// are added, in the band's type size.
class Band
{
public:
    Band(QWidget *panel, QBoxLayout *layout) : m_panel(panel), m_layout(layout) {}

    // A caption; the next box added becomes its buddy.
    QLabel *label(const QString &text, const char *name = nullptr);
    // An edit box, the buddy of the caption added just before it.
    QLineEdit *box(const char *name, int minimumWidth = 0);
    // A button that Enter does not press.
    QPushButton *button(const QString &text, const char *name);
    // The window's default button: Enter anywhere in the window presses it.
    QPushButton *searchButton(const QString &text, const char *name);
    // Any other control (date pickers, check boxes), the caption's buddy when
    // one is waiting.
    void add(QWidget *widget, int stretch = 0);
    void stretch(int factor = 1);
    void setBackground(const QColor &colour);

    QWidget *panel() const { return m_panel; }
    QBoxLayout *layout() const { return m_layout; }

private:
    void takeBuddy(QWidget *widget);

    QWidget *m_panel;
    QBoxLayout *m_layout;
    QLabel *m_waitingLabel = nullptr;
};

// A date picker with its calendar, showing "yyyy-MM-dd", set to today.
QDateEdit *datePicker(const char *name);

struct GridLook
{
    int cellPixels = 0; // type size of the cells; 0 keeps the window's
    bool smallTitles = true; // titles and row indicator in the small default type
    bool editable = false; // cells edited in place
};

class Builder
{
public:
    // Lays the window out from scratch: no margins, bands and grids stacked.
    explicit Builder(QDialog *window);

    // A band; pixelSize 0 keeps the window's type size.
    Band band(const char *name, int pixelSize = 0);
    // A grid over the dataset (see grid::bind); it takes the height the bands
    // leave unless stretch is 0 (a strip of its own height).
    QTableView *grid(const char *name, DataSet *rows, const GridLook &look = {}, int stretch = 1);
    // A grid over a model of the window's own (rows the client works out),
    // read-only, in the same look; the window sets its selection and export.
    QTableView *grid(const char *name, QAbstractItemModel *model, const GridLook &look = {}, int stretch = 1);

private:
    // A new grid in the window's look, laid out; the caller gives it rows.
    QTableView *addGrid(const char *name, const GridLook &look, int stretch,
                        const std::function<void(QTableView *)> &giveRows);

    QDialog *m_window;
    QVBoxLayout *m_layout;
};

} // namespace listlayout

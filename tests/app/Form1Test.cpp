/*
 * Checks that TForm1 is built with its designed layout. A table of control rows drives one
 * parameterized case per control, which compares bounds, text, tab order and visibility. Fixed
 * tests cover the window's own settings, the list view columns and fonts, anchoring on resize, and
 * Button3's click. Each test builds a fresh TForm1, so no state carries between cases.
 */
#include "app/Unit1.h"
#include "support/NamedCases.h"
#include "ui/Application.h"
#include "ui/ConsoleBackend.h"

#include <gtest/gtest.h>
#include <sstream>

namespace
{

// One expected control: the name FindControl looks up, its bounds, text, tab order and visibility.
// Visible defaults to true, so only the hidden progress bar row spells it out.
struct ControlRow {
    const char *name;
    TBounds bounds;
    const char *text; // caption or initial text; nullptr for none
    int tabOrder;
    bool visible = true;
};

// Big5 bytes: 主旨 寄件者 日期 連線 收信 查閱內容.
const ControlRow kControls[] = {
    { "ListView1", { 144, 24, 419, 113 }, nullptr, 0 },
    { "ListView2", { 144, 376, 250, 38 }, nullptr, 1 },
    { "RichEdit1", { 144, 232, 249, 129 }, "\xAB\x48\xA5\xF3\xA4\xBA\xAE\x65", 2 },
    { "Button1", { 592, 40, 75, 25 }, "\xB3\x73\xBD\x75", 3 },
    { "Button2", { 816, 200, 75, 25 }, "\xA6\xAC\xAB\x48", 4 },
    { "Button3", { 688, 40, 75, 25 }, "Button3", 5 },
    { "Button4", { 736, 200, 75, 25 }, "\xAC\x64\xBE\x5C\xA4\xBA\xAE\x65", 6 },
    { "Edit1", { 144, 144, 121, 21 }, "\xB1\x48\xA5\xF3\xAA\xCC", 7 },
    { "Edit2", { 144, 168, 121, 21 }, "\xA4\xE9\xB4\xC1", 8 },
    { "Edit3", { 144, 192, 121, 21 }, "\xA5\x44\xA6\xAE", 9 },
    { "Label1", { 56, 24, 32, 13 }, "Label1", -1 },
    { "Label2", { 872, 400, 32, 13 }, "Label2", -1 },
    // Below the attachment list, hidden until a command runs long.
    { "ProgressBar1", { 144, 418, 250, 17 }, nullptr, -1, false },
};

// Gives a caption for buttons and labels and Text for edits. A rich edit gives its only line, or
// its whole text in parentheses when it holds zero or several lines, so such a rich edit cannot
// match a one-line row by accident. Other controls give an empty string.
std::string TextOf(const TControl &control)
{
    if (auto *button = dynamic_cast<const TButton *>(&control))
        return button->Caption();
    if (auto *label = dynamic_cast<const TLabel *>(&control))
        return label->Caption();
    if (auto *edit = dynamic_cast<const TEdit *>(&control))
        return edit->Text();
    if (auto *richEdit = dynamic_cast<const TRichEdit *>(&control))
        return richEdit->Lines.Count() == 1 ? std::string(richEdit->Lines[0]) : "(" + richEdit->Lines.Text() + ")";
    return "";
}

class Form1Controls : public testing::TestWithParam<ControlRow>
{
};

TEST_P(Form1Controls, PlacesTextsAndTabOrder)
{
    TForm1 form;
    const ControlRow &row = GetParam();
    TControl *control = form.FindControl(row.name);
    // ASSERT ends the case before a missing control's null pointer is used.
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Bounds(), row.bounds);
    // Rows with nullptr text, the two list views and the progress bar, skip the text check.
    if (row.text) {
        EXPECT_EQ(TextOf(*control), row.text);
    }
    EXPECT_EQ(control->TabOrder(), row.tabOrder);
    EXPECT_EQ(control->Visible(), row.visible);
}
INSTANTIATE_TEST_SUITE_P(Cases, Form1Controls, testing::ValuesIn(kControls), CaseName());

TEST(Form1, WindowSettings)
{
    TForm1 form;
    EXPECT_EQ(form.Caption(), "Form1");
    EXPECT_EQ(form.Bounds(), (TBounds { 372, 195, 979, 563 }));
    EXPECT_EQ(form.ClientWidth(), 971);
    EXPECT_EQ(form.ClientHeight(), 529);
    EXPECT_EQ(form.WindowState(), TWindowState::wsMinimized);
    EXPECT_EQ(form.Color(), TColor::clBtnFace);
    EXPECT_EQ(form.Font(), (TFont { "MS Sans Serif", -11, TFontCharset::DEFAULT_CHARSET }));
    EXPECT_EQ(form.PixelsPerInch(), 96);
    // Every control on the form needs a row in kControls, so adding a control without a row fails
    // here.
    EXPECT_EQ(form.Controls().size(), std::size(kControls));
    EXPECT_EQ(form.Settings.MailPort, 110);
}

TEST(Form1, ListViewsAndRichEdit)
{
    TForm1 form;
    EXPECT_EQ(form.ListView1.ViewStyle(), TViewStyle::vsReport);
    ASSERT_EQ(form.ListView1.Columns().size(), 4u);
    const char *captions[] = { "\xA5\x44\xA6\xAE", "\xB1\x48\xA5\xF3\xAA\xCC", "\xA4\xE9\xB4\xC1", "\xA4\x6A\xA4\x70" };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(form.ListView1.Columns()[i].Caption, captions[i]);
        EXPECT_TRUE(form.ListView1.Columns()[i].AutoSize);
    }
    EXPECT_FALSE(form.ListView1.ColumnClick());
    EXPECT_TRUE(form.ListView1.Anchors().akLeft && form.ListView1.Anchors().akTop && form.ListView1.Anchors().akRight);
    EXPECT_FALSE(form.ListView1.Anchors().akBottom);
    EXPECT_EQ(form.ListView1.Font(),
        (TFont { "\xB7\x4C\xB3\x6E\xA5\xBF\xB6\xC2\xC5\xE9", -15, TFontCharset::CHINESEBIG5_CHARSET }));
    EXPECT_EQ(form.ListView1.Items.Count(), 0);

    EXPECT_EQ(form.ListView2.ViewStyle(), TViewStyle::vsList);
    EXPECT_TRUE(form.ListView2.Columns().empty());
    // OnDblClick converts to true only when a handler is assigned; the handler itself is not run.
    EXPECT_TRUE(static_cast<bool>(form.ListView2.OnDblClick));

    EXPECT_EQ(form.RichEdit1.ScrollBars(), TScrollStyle::ssHorizontal);
    EXPECT_EQ(form.RichEdit1.Font(), (TFont { "MS Sans Serif", -11, TFontCharset::CHINESEBIG5_CHARSET }));
    // Edit1 keeps the form's font, unlike ListView1 and RichEdit1, which set their own.
    EXPECT_EQ(form.Edit1.Font(), form.Font());
}

TEST(Form1, ListView1WidensWithTheWindow)
{
    TForm1 form;
    // Worked case: the client grows from 971 by 529 to 1171 by 629, 200 wider and 100 taller.
    // ListView1, anchored left, top and right but not bottom, widens from 419 to 619 and keeps its
    // height of 113.
    form.SetClientSize(1171, 629);
    EXPECT_EQ(form.ListView1.Bounds(), (TBounds { 144, 24, 619, 113 }));
    EXPECT_EQ(form.Button2.Bounds(), (TBounds { 816, 200, 75, 25 }));
}

TEST(Form1, Button3ShowsButton1AgainAndNothingElse)
{
    TForm1 form;
    form.Button1.Hide();
    form.Label1.SetCaption("x");
    // Label1's caption is set first so the test can see that Button3 leaves it alone; the second
    // click shows that an already visible Button1 stays visible.
    form.Button3.Click();
    EXPECT_TRUE(form.Button1.Visible());
    EXPECT_EQ(form.Label1.Caption(), "x");
    form.Button3.Click();
    EXPECT_TRUE(form.Button1.Visible());
}

} // namespace

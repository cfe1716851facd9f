#include "GuiTestSupport.h"

#include "theme/controls/SVDropdown.h"
#include "theme/controls/SVMenuButton.h"
#include "theme/controls/SVSectionLabel.h"
#include "theme/controls/SVSegmentedControl.h"
#include "theme/controls/SpinningIcon.h"
#include "theme/style/SVIcon.h"
#include "theme/style/SVOutlinedButtonStyle.h"
#include "theme/style/SVPrimaryButtonStyle.h"
#include "theme/style/SVTheme.h"
#include "theme/style/SVToolbarButtonStyle.h"

#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

// Qt Test runs the private slots in the order they are declared here, whatever the order of their
// definitions below. A slot ending in _data supplies the rows for the slot of the same name and is
// not run as a test.
class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void paletteColours_data();
    void paletteColours();
    void iconsRenderInTheirTint_data();
    void iconsRenderInTheirTint();
    void sectionLabelUpperCases_data();
    void sectionLabelUpperCases();
    void dropdownWithoutMatchShowsNothing();
    void segmentsAreToldApartByPosition();
    void buttonLooks_data();
    void buttonLooks();
    void buttonsLightenUnderThePointer_data();
    void buttonsLightenUnderThePointer();
    void spinningIconTurnsAtConstantSpeed();
    void menusAreAtLeastAsWideAsTheirButton();
    void homeAndEndReachAMenusEnds();

private:
    QTemporaryDir m_dir;
};

// Runs once before all the tests, so the language stays installed for the whole run and m_dir has
// to last as long as this object.
void TestTheme::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    installTestLanguage(m_dir.path());
}

// The translucent colours are given as fractions, the solid ones as 8-bit channels. An opacity of
// 0.25, for example, becomes an alpha of 64 out of 255.
void TestTheme::paletteColours_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("bg") << SVTheme::bg() << QColor(8, 8, 8);
    QTest::newRow("panel") << SVTheme::panel() << QColor(18, 18, 18);
    QTest::newRow("panel2") << SVTheme::panel2() << QColor(24, 24, 24);
    QTest::newRow("border") << SVTheme::border() << QColor(42, 42, 42);
    QTest::newRow("text") << SVTheme::text() << QColor(232, 232, 232);
    QTest::newRow("muted") << SVTheme::muted() << QColor(154, 154, 154);
    QTest::newRow("disabled") << SVTheme::disabled() << QColor(102, 102, 102);
    QTest::newRow("gold") << SVTheme::gold() << QColor(230, 211, 106);
    QTest::newRow("goldPressed") << SVTheme::goldPressed() << QColor(200, 184, 78);
    QTest::newRow("goldSubtle") << SVTheme::goldSubtle()
                                << QColor::fromRgbF(230 / 255.f, 211 / 255.f, 106 / 255.f, 0.06f);
    QTest::newRow("goldBorder") << SVTheme::goldBorder()
                                << QColor::fromRgbF(230 / 255.f, 211 / 255.f, 106 / 255.f, 0.25f);
    QTest::newRow("panelBorder") << SVTheme::panelBorder()
                                 << QColor::fromRgbF(42 / 255.f, 42 / 255.f, 42 / 255.f, 0.6f);
    QTest::newRow("rowAlt") << SVTheme::rowAlt() << QColor::fromRgbF(1, 1, 1, 0.02f);
    QTest::newRow("rowHover") << SVTheme::rowHover() << QColor::fromRgbF(1, 1, 1, 0.04f);
    QTest::newRow("headerBg") << SVTheme::headerBg() << QColor(18, 18, 18);
    QTest::newRow("btnBg") << SVTheme::btnBg() << QColor(31, 31, 31);
    QTest::newRow("btnBorder") << SVTheme::btnBorder() << QColor(58, 58, 58);
    QTest::newRow("success") << SVTheme::success() << QColor(111, 174, 122);
    QTest::newRow("warning") << SVTheme::warning() << QColor(217, 166, 90);
    QTest::newRow("error") << SVTheme::error() << QColor(201, 123, 123);
    QTest::newRow("info") << SVTheme::info() << QColor(111, 168, 217);
    QTest::newRow("on gold") << SVTheme::onGold() << QColor::fromRgbF(0, 0, 0, 0.85f);
}

void TestTheme::paletteColours()
{
    QFETCH(QColor, colour);
    QFETCH(QColor, expected);
    // rgb() always reports full opacity, so alpha needs its own check; without it a translucent
    // gold would pass for the solid one. Comparing 8-bit values also avoids the finer 16-bit
    // channels that QColor equality looks at.
    QCOMPARE(colour.rgb(), expected.rgb());
    QCOMPARE(colour.alpha(), expected.alpha());
}

// The icon name doubles as the row name, so a failure says which icon is missing or wrongly
// tinted.
void TestTheme::iconsRenderInTheirTint_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"globe", "checkmark", "circle", "square", "checkmark.square.fill", "xmark",
                             "xmark.octagon", "exclamationmark.triangle", "info.circle", "chevron.up.chevron.down",
                             "arrow.triangle.2.circlepath", "heart.fill"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

void TestTheme::iconsRenderInTheirTint()
{
    QFETCH(QString, name);
    QVERIFY(SVIcon::exists(name));
    // Drawn at 24 points and a scale of 1.0, in a colour that is neither black nor white, so an
    // icon left in a default ink would not match.
    const QImage image = SVIcon::pixmap(name, 24, SVTheme::error(), 1.0).toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Only fully opaque pixels must match the tint exactly; on smoothed edges the partial
            // alpha can round the colour.
            if (pixel.alpha() == 255) {
                ++inked;
                QCOMPARE(pixel.rgb(), SVTheme::error().rgb());
            }
        }
    }
    // Guards against an empty picture, which would have no opaque pixel to compare and so pass the
    // loop above.
    QVERIFY2(inked > 10, qPrintable(name));
}

void TestTheme::sectionLabelUpperCases_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("latin") << QStringLiteral("Level") << QStringLiteral("LEVEL");
    QTest::newRow("cyrillic") << QStringLiteral("Уровень") << QStringLiteral("УРОВЕНЬ");
    // The letter ё lies outside the contiguous а to я range in Unicode, so it gets a row of its
    // own, along with spaces and a capital already in place.
    QTest::newRow("cyrillic yo") << QStringLiteral("ёжик и Вывод") << QStringLiteral("ЁЖИК И ВЫВОД");
}

void TestTheme::sectionLabelUpperCases()
{
    QFETCH(QString, title);
    QFETCH(QString, shown);
    SVSectionLabel label(title);
    QCOMPARE(label.text(), shown);
    // The label shows capitals but title() still returns the text as it was given.
    QCOMPARE(label.title(), title);
}

void TestTheme::dropdownWithoutMatchShowsNothing()
{
    SVDropdown dropdown;
    dropdown.setOptions({{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}});
    // 7 is the value of neither option, so nothing is labelled or marked, yet both options stay in
    // the menu.
    dropdown.setSelection(7);
    QCOMPARE(dropdown.currentLabel(), QString());
    const QList<QAction*> actions = dropdown.menu()->actions();
    QCOMPARE(actions.size(), 2);
    for (QAction* action : actions) {
        QVERIFY(action->icon().isNull());
    }
    // Attached after setSelection, so the one signal counted below comes from triggering the menu
    // action.
    QSignalSpy edited(&dropdown, &SVDropdown::selectionEdited);
    actions.at(1)->trigger();
    QCOMPARE(edited.size(), 1);
    QCOMPARE(dropdown.selection(), 2);
    QCOMPARE(dropdown.currentLabel(), QStringLiteral("Two"));
    // The actions are fetched from the menu again, so the check holds even if the selection change
    // rebuilt them. The mark is the icon, now on the second option only.
    QVERIFY(!dropdown.menu()->actions().at(1)->icon().isNull());
    QVERIFY(dropdown.menu()->actions().at(0)->icon().isNull());
}

void TestTheme::segmentsAreToldApartByPosition()
{
    SVSegmentedControl control;
    // The first two labels are equal on purpose: a click on the second segment must give 20, where
    // a lookup by label would stop at the first match and give 10.
    control.setOptions({{10, QStringLiteral("Same")}, {20, QStringLiteral("Same")}, {30, QStringLiteral("Other")}});
    control.setSelection(10);
    control.resize(300, control.sizeHint().height());
    control.show();
    QSignalSpy edited(&control, &SVSegmentedControl::selectionEdited);
    QTest::mouseClick(&control, Qt::LeftButton, Qt::NoModifier, control.segmentRect(1).center());
    QCOMPARE(control.selection(), 20);
    QCOMPARE(edited.size(), 1);
    QCOMPARE(edited.first().first().toInt(), 20);
    // Segments share the width and never overlap.
    QVERIFY(control.segmentRect(0).right() < control.segmentRect(1).left());
    // QRect::right() is the last column inside the rectangle, so a strict comparison means that
    // neighbours share no column.
    QVERIFY(control.segmentRect(1).right() < control.segmentRect(2).left());
}

// The look numbers are 0 for primary, 1 for outlined and 2 for toolbar, as the test reads them. A
// disabled primary button keeps its disabled fill even when held down, so disabled wins over
// pressed. The toolbar button at rest is expected to show the same colour as the window behind it.
void TestTheme::buttonLooks_data()
{
    QTest::addColumn<int>("look");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<QColor>("fill");

    QTest::newRow("primary") << 0 << true << false << SVTheme::gold();
    QTest::newRow("primary pressed") << 0 << true << true << SVTheme::goldPressed();
    QTest::newRow("primary disabled") << 0 << false << false << SVTheme::border();
    QTest::newRow("primary disabled pressed") << 0 << false << true << SVTheme::border();
    QTest::newRow("outlined") << 1 << true << false << SVTheme::btnBg();
    QTest::newRow("toolbar") << 2 << true << false << SVTheme::bg();
}

void TestTheme::buttonLooks()
{
    QFETCH(int, look);
    QFETCH(bool, enabled);
    QFETCH(bool, pressed);
    QFETCH(QColor, fill);

    QWidget host;
    // The host paints its palette's window colour, which gives a button without a fill of its own
    // a known colour behind it.
    host.setAutoFillBackground(true);
    QPalette background = host.palette();
    background.setColor(QPalette::Window, SVTheme::bg());
    host.setPalette(background);
    auto* button = new QPushButton(QStringLiteral("Go"), &host);
    if (look == 0) {
        SVPrimaryButtonStyle::apply(button);
    } else if (look == 1) {
        SVOutlinedButtonStyle::apply(button);
    } else {
        SVToolbarButtonStyle::apply(button);
    }
    button->setEnabled(enabled);
    // setDown gives the pressed look without a mouse event, and so also works on the disabled
    // rows.
    button->setDown(pressed);
    button->resize(button->sizeHint());
    // The button sits at the host's origin and fills it, so positions in the grabbed image are
    // positions on the button.
    host.resize(button->size());
    // Just inside the left edge, clear of the label and the rounded corners.
    const QImage image = host.grab().toImage();
    const QColor pixel = image.pixelColor(4, image.height() / 2);
    QCOMPARE(pixel.rgb(), fill.rgb());
}

void TestTheme::buttonsLightenUnderThePointer_data()
{
    QTest::addColumn<int>("look");
    QTest::newRow("primary") << 0;
    QTest::newRow("outlined") << 1;
    QTest::newRow("toolbar") << 2;
}

// The face under the pointer differs from the resting and the pressed one; a disabled button does not react.
void TestTheme::buttonsLightenUnderThePointer()
{
    QFETCH(int, look);
    QPushButton button(QStringLiteral("Go"));
    if (look == 0) {
        SVPrimaryButtonStyle::apply(&button);
    } else if (look == 1) {
        SVOutlinedButtonStyle::apply(&button);
    } else {
        SVToolbarButtonStyle::apply(&button);
    }
    // With this attribute Qt repaints the widget when the pointer enters or leaves; without it the
    // hover face would not appear by itself.
    QVERIFY(button.testAttribute(Qt::WA_Hover));
    button.resize(button.sizeHint());
    // Draws the button straight through its style with the given state flags, so no real pointer
    // is needed. The state is set after initFrom, which would otherwise overwrite it with the
    // widget's own, and the image is filled first so that a see-through face has a fixed
    // background.
    const auto face = [&button](QStyle::State state) {
        QStyleOptionButton option;
        option.initFrom(&button);
        option.text = button.text();
        option.state = state;
        QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(SVTheme::bg());
        QPainter painter(&image);
        button.style()->drawControl(QStyle::CE_PushButton, &option, &painter, &button);
        return image.pixelColor(4, image.height() / 2).rgb();
    };
    const QRgb resting = face(QStyle::State_Enabled);
    QVERIFY(face(QStyle::State_Enabled | QStyle::State_MouseOver) != resting);
    // Neither state includes State_Enabled, so both are disabled faces and must be the same
    // colour.
    QVERIFY(face(QStyle::State_MouseOver) == face(QStyle::State_None));
    // The pressed face is compared for the primary and outlined looks only.
    if (look != 2) {
        QVERIFY(face(QStyle::State_Enabled | QStyle::State_Sunken) != resting);
    }
}

void TestTheme::spinningIconTurnsAtConstantSpeed()
{
    // One turn takes 900 ms, or 0.4 degrees per millisecond: 225 ms gives 90 degrees, and 900 +
    // 675 ms wraps to 675, which gives 270. At 899 ms the angle is 359.6, so the limit of 359
    // below would catch an easing curve that slows before the turn ends.
    QCOMPARE(SpinningIcon::angleAt(0), 0.0);
    QCOMPARE(SpinningIcon::angleAt(225), 90.0);
    QCOMPARE(SpinningIcon::angleAt(450), 180.0);
    QCOMPARE(SpinningIcon::angleAt(900), 0.0);
    QCOMPARE(SpinningIcon::angleAt(900 + 675), 270.0);
    // No pause at the turn: the last millisecond is just short of a full turn.
    QVERIFY(SpinningIcon::angleAt(899) > 359.0);

    // Turning follows visibility: it starts on show and stops on hide. The rotation is polled
    // because time has to pass before it leaves zero.
    SpinningIcon icon;
    QVERIFY(!icon.isTurning());
    icon.show();
    QVERIFY(icon.isTurning());
    QTRY_VERIFY(icon.rotation() > 0);
    icon.hide();
    QVERIFY(!icon.isTurning());
}

void TestTheme::menusAreAtLeastAsWideAsTheirButton()
{
    // A wide drop-down with short options: its menu opens no narrower than the face.
    SVDropdown dropdown;
    dropdown.setOptions({{0, QStringLiteral("WAV")}, {1, QStringLiteral("MP3")}});
    dropdown.resize(300, dropdown.sizeHint().height());
    dropdown.show();
    // Emitting the signal by hand runs the work done just before the menu opens, without putting a
    // popup on the screen.
    Q_EMIT dropdown.menu()->aboutToShow();
    QVERIFY(dropdown.menu()->minimumWidth() >= 300);

    // The menu button's arrow sits beside its icon, never over it.
    SVMenuButton button(QStringLiteral("globe"), 13, SVTheme::muted());
    button.resize(button.sizeHint());
    // Checked on both counts: the two rectangles share no pixel, and the arrow lies to the right
    // of the icon, still inside the button.
    QVERIFY(!button.iconRect().intersects(button.arrowRect()));
    QVERIFY(button.rect().contains(button.arrowRect()));
    QVERIFY(button.arrowRect().left() > button.iconRect().right());
}

// The slot defined after this macro still belongs to the run, because the class above declares it.
QTEST_MAIN(TestTheme)
// Home and End jump to the first and last option of a drop-down's menu, as in any list.
void TestTheme::homeAndEndReachAMenusEnds()
{
    SVDropdown dropdown;
    dropdown.setOptions({{0, QStringLiteral("WAV")},
                         {1, QStringLiteral("MP3")},
                         {2, QStringLiteral("FLAC")},
                         {3, QStringLiteral("Opus")}});
    dropdown.show();
    QMenu* menu = dropdown.menu();
    // popup() returns at once, unlike exec(), so the test can go on to send keys; it waits for the
    // menu to be exposed before doing so.
    menu->popup(dropdown.mapToGlobal(QPoint(0, dropdown.height())));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // Starts on MP3, which is neither end, so both End and Home have to move the active option to
    // pass.
    menu->setActiveAction(menu->actions().at(1));
    QTest::keyClick(menu, Qt::Key_End);
    QCOMPARE(menu->activeAction()->text(), QStringLiteral("Opus"));
    QTest::keyClick(menu, Qt::Key_Home);
    QCOMPARE(menu->activeAction()->text(), QStringLiteral("WAV"));
    // The arrows still step from there.
    QTest::keyClick(menu, Qt::Key_Down);
    // Down from WAV, the first option, lands on the second, which shows that Home moved the menu's
    // own position and not just the highlight.
    QCOMPARE(menu->activeAction()->text(), QStringLiteral("MP3"));
    menu->close();
}

#include "tst_gui_theme.moc"

// The Unit Manager page: the unit dialog's amount checks, what Add, Edit and Delete store and
// list, and the page's lists, read back by cbtool and by python3-dbf.
//
// Fixture manager.csv: Length 100 (meter 10000, foot 10001, mile 10002, league 10003 hidden),
// Weight 101 (kilogram, gram), Surface 102 without units, Odd 103 (blank: no amount, letters:
// QTYSTRING "abc", lower: HIDE "y", sixteen: a 16-digit amount) and Volume 104 (liter 10010).
#include "tests/gui/manager_pages.h"

using namespace qvgui;

namespace {

// The category page's list has the same ID, so the tests bring the Unit Manager to the front
// before they use this.
ListBox Categories(const App& app) { return app.List(IDC_CATEGORY); }
ListBox Units(const App& app) { return app.List(IDC_UNITS); }

// Opens the Unit Manager with this category selected as a user selects it.
void ShowCategory(const App& app, const std::string& category) {
    // The page must be in front before its list is used. Selecting the category then fills the
    // unit list, which the callers go on to use.
    app.Tab(kUnitTab);
    Categories(app).Select(category);
}

// With no unit selected, Edit Unit and Delete Unit show nothing and change nothing.
void ExpectEditAndDeleteDoNothing(const App& app) {
    // The caller must make sure that no unit is selected; otherwise Edit Unit would open its
    // dialog. Windows are looked for after each click, so a failure shows which button caused it,
    // and the tables are compared once at the end.
    std::map<std::string, std::string> before = TableFiles(app);
    app.Click(IDC_EDIT_UNIT);
    ExpectNoOtherWindow(app);
    app.Click(IDC_DELETE);
    ExpectNoOtherWindow(app);
    EXPECT_EQ(TableFiles(app), before);
}

TEST(UnitManager, SaveRefusesAmountsThatAreNotAPositiveNumber) {
    App app = App::Start(Fixture("manager"));
    ShowCategory(app, "Length");
    std::map<std::string, std::string> before = TableFiles(app);
    Window dlg = OpenUnitDialog(app, IDC_ADD);
    EXPECT_EQ(dlg.Caption(), kUnitDialogCaption);
    // A new unit opens empty, with the amount 0 and the box clear, the focus on its name.
    EXPECT_EQ(dlg.Edit(IDC_UNIT_NAME).Text(), "");
    EXPECT_EQ(dlg.Edit(IDC_AMOUNT).Text(), "0");
    EXPECT_FALSE(dlg.Button(IDC_HIDE).Checked());
    EXPECT_EQ(app.FocusedControl().Id(), IDC_UNIT_NAME);

    // The rows fall into two groups. Text that does not begin with a number, even an empty one, is
    // treated like 0 and gets the message without an icon. Text that begins with a number but goes
    // on with something else, such as "12 feet" or the decimal comma in "3,5", gets the
    // exclamation.
    const struct {
        const char* amount;
        const char* message;
        Icon icon;
    } kRefused[] = {
        {"0", kNotAboveZero, Icon::None},
        {"-5", kNotAboveZero, Icon::None},
        {"", kNotAboveZero, Icon::None},
        {"abc", kNotAboveZero, Icon::None},
        {"12 feet", kNotANumber, Icon::Exclamation},
        {"3,5", kNotANumber, Icon::Exclamation},
    };
    // All rows go through the same open dialog, so each one also shows that a refused Save leaves
    // it usable for the next try.
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.amount);
        FillUnitDialog(dlg, "yard", c.amount, false);
        dlg.Click(IDOK);
        EXPECT_EQ(AnswerMessage(app, c.icon), c.message);
        // The dialog stays open with what was typed.
        ASSERT_TRUE(dlg.Exists());
        EXPECT_EQ(dlg.Edit(IDC_UNIT_NAME).Text(), "yard");
        EXPECT_EQ(dlg.Edit(IDC_AMOUNT).Text(), c.amount);
        if (c.icon == Icon::Exclamation) {
            // The amount field has the focus, its whole text selected.
            EXPECT_EQ(app.FocusedControl().Id(), IDC_AMOUNT);
            // The selection runs from 0 to the length of the text, so "12 feet" expects (0, 7) and
            // "3,5" expects (0, 3).
            int length = static_cast<int>(strlen(c.amount));
            EXPECT_EQ(dlg.Edit(IDC_AMOUNT).Selection(), (std::pair<int, int>(0, length)));
        }
    }
    dlg.Click(IDCANCEL);
    ASSERT_TRUE(dlg.WaitClosed());
    EXPECT_EQ(TableFiles(app), before);
    // The tables are compared once more after the program has ended, so that a write put off until
    // then would show too.
    app.Exit();
    EXPECT_EQ(TableFiles(app), before);
}

TEST(UnitManager, AcceptedAmountsAreStoredWithFifteenDecimalsAndShownAgain) {
    App app = App::Start(Fixture("manager"));
    ShowCategory(app, "Length");
    // Blanks around the number and an exponent are accepted: this is stored as
    // 1.000000000000000E+003.
    AddUnit(app, "yard", " 1e3 ");
    AddUnit(app, "statute mile", "1609.344");
    // The unit just added is selected at its sorted place, here between mile and yard, not at the
    // end of the list.
    EXPECT_EQ(Units(app).SelectedName(), "statute mile");
    EXPECT_EQ(Units(app).Names(),
              (std::vector<std::string>{"foot", "league", "meter", "mile", "statute mile", "yard"}));

    // Edit shows the stored amount with up to 15 significant digits.
    Window dlg = OpenUnitDialog(app, IDC_EDIT_UNIT);
    EXPECT_EQ(dlg.Edit(IDC_UNIT_NAME).Text(), "statute mile");
    EXPECT_EQ(dlg.Edit(IDC_AMOUNT).Text(), "1609.344");
    EXPECT_FALSE(dlg.Button(IDC_HIDE).Checked());
    dlg.Click(IDCANCEL);
    ASSERT_TRUE(dlg.WaitClosed());

    // The program ends before the outside tools read its tables, so they see what it finally
    // leaves on disk.
    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    // The fixture has eleven units, 10000 to 10010. The two new ones make thirteen and take the
    // next IDs in the order they were added.
    ASSERT_EQ(units.size(), 13u);
    const struct {
        const char* id;
        const char* name;
        const char* qty;
    } kStored[] = {{"10011", "yard", "1.000000000000000E+003"},
                   {"10012", "statute mile", "1.609344000000000E+003"}};
    for (const auto& s : kStored) {
        SCOPED_TRACE(s.id);
        OutsideRecord r = FindRecord(units, s.id);
        EXPECT_FALSE(r.deleted);
        EXPECT_EQ(r["NAME"], Padded(s.name, 29));
        // One digit, fifteen decimals and a three-digit exponent make 22 characters. The value is
        // compared without removing padding, so the text must match the field's content exactly.
        EXPECT_EQ(r["QTYSTRING"], s.qty);
        EXPECT_EQ(r["CATID"], "100");
        EXPECT_EQ(Unpadded(r["CATEGORY"]), "Length");
        EXPECT_EQ(r["HIDE"], "N");
    }
}

TEST(UnitManager, EditRewritesTheAmountTheDialogShowed) {
    App app = App::Start(Fixture("manager"));
    ShowCategory(app, "Odd");
    EXPECT_EQ(Units(app).Names(), (std::vector<std::string>{"blank", "letters", "lower", "sixteen"}));

    // Sixteen significant digits are shown with fifteen, and saved so.
    Units(app).Select("sixteen");
    // Saving without a change is not neutral here. The dialog shows 1.23456789012346, and that
    // text is what gets stored, so the sixteenth digit becomes 0 in the record checked below.
    Window dlg = OpenUnitDialog(app, IDC_EDIT_UNIT);
    EXPECT_EQ(dlg.Edit(IDC_AMOUNT).Text(), "1.23456789012346");
    SaveUnitDialog(app, dlg);

    // No amount stored: the dialog opens with 0; an amount that cannot be right opens as it is
    // stored, for the user to correct. Save is refused until an amount is typed.
    const struct {
        const char* name;
        const char* shown;
    } kOpened[] = {{"blank", "0"}, {"letters", "abc"}};
    // In both rows the untouched text is refused with the message for amounts not above zero,
    // since "abc" counts as no number at all. Typing 2.5 replaces the old text, as the stored
    // value below confirms.
    for (const auto& c : kOpened) {
        const char* name = c.name;
        SCOPED_TRACE(name);
        Units(app).Select(name);
        dlg = OpenUnitDialog(app, IDC_EDIT_UNIT);
        EXPECT_EQ(dlg.Edit(IDC_AMOUNT).Text(), c.shown);
        dlg.Click(IDOK);
        EXPECT_EQ(AnswerMessage(app), kNotAboveZero);
        dlg.Edit(IDC_AMOUNT).Type("2.5");
        SaveUnitDialog(app, dlg);
    }

    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    // The IDs follow the fixture's order within Odd: 10006 is blank, 10007 letters and 10009
    // sixteen.
    EXPECT_EQ(FindRecord(units, "10009")["QTYSTRING"], "1.234567890123460E+000");
    EXPECT_EQ(FindRecord(units, "10006")["QTYSTRING"], "2.500000000000000E+000");
    EXPECT_EQ(FindRecord(units, "10007")["QTYSTRING"], "2.500000000000000E+000");
}

TEST(UnitManager, EditShowsAStoredAmountThatCannotBeRightAsStoredForTheUserToCorrect) {
    App app =
        App::Start(Fixture("conversion_amounts")
                       .Ini(IniWithLast("Category=Amounts\r\nAmounts_Source=one\r\nAmounts_Target=one\r\n")));
    ShowCategory(app, "Amounts");
    std::map<std::string, std::string> before = TableFiles(app);
    // Intact amounts open as ever, with up to 15 significant digits.
    const struct {
        const char* unit;
        const char* shown;
    } kShown[] = {
        {"one", "1"},
        {"tiny", "1e-300"},
        {"zero", "0.000000000000000E+000"},
        {"negative", "-1.000000000000000E+00"},
        {"underflow", "1e-400"},
        {"hex", "0x10"},
        {"text", "abc"},
    };
    for (const auto& c : kShown) {
        SCOPED_TRACE(c.unit);
        Units(app).Select(c.unit);
        Window dlg = OpenUnitDialog(app, IDC_EDIT_UNIT);
        EXPECT_EQ(dlg.Edit(IDC_AMOUNT).Text(), c.shown);
        dlg.Click(IDCANCEL);
        ASSERT_TRUE(dlg.WaitClosed());
    }
    // Opening and cancelling the dialog for every unit in the table must not have rewritten a
    // single one.
    EXPECT_EQ(TableFiles(app), before);

    // Saved as shown, such an amount is refused as a typed one is; corrected, it is stored.
    Units(app).Select("zero");
    Window dlg = OpenUnitDialog(app, IDC_EDIT_UNIT);
    dlg.Click(IDOK);
    EXPECT_EQ(AnswerMessage(app), kNotAboveZero);
    dlg.Click(IDCANCEL);
    ASSERT_TRUE(dlg.WaitClosed());
    EXPECT_EQ(TableFiles(app), before);
    Units(app).Select("hex");
    dlg = OpenUnitDialog(app, IDC_EDIT_UNIT);
    // The user's correction replaces "0x10" by a plain decimal number, which Save accepts.
    dlg.Edit(IDC_AMOUNT).Type("16");
    SaveUnitDialog(app, dlg);

    // The Conversion page converts with the corrected unit and without a message.
    app.Tab("Conversion");
    // The source is now 16 base units and the target 1, so a quantity of 2 gives 2 * 16 / 1 = 32.
    PickUnits(app, "hex", "one");
    EnterQuantity(app, "2");
    ExpectNoOtherWindow(app);
    EXPECT_EQ(Result(app), "32");

    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    EXPECT_EQ(FindRecord(units, "10008")["QTYSTRING"], "1.600000000000000E+001");
    // The refused and the merely viewed amounts are still in the table as they were; only hex has
    // changed.
    EXPECT_EQ(FindRecord(units, "10002")["QTYSTRING"], "0.000000000000000E+000");
    EXPECT_EQ(Unpadded(FindRecord(units, "10003")["QTYSTRING"]), "abc");
    EXPECT_EQ(Unpadded(FindRecord(units, "10008")["NAME"]), "hex");
}

TEST(UnitManager, AUnitAddedFromAProgramFolderTheCodePageCannotSpellIsStoredInItsTables) {
    // The program finds its folder, and so its tables, through the folder's short name.
    App app = App::Start(Fixture("manager").WideLeaf(kCyrillicLeaf));
    ShowCategory(app, "Length");
    AddUnit(app, "yard", "0.9144");
    EXPECT_EQ(Units(app).SelectedName(), "yard");
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    // Eleven units from the fixture and the new one. Had the program used tables in some other
    // folder, the count here would still be eleven.
    ASSERT_EQ(units.size(), 12u);
    OutsideRecord r = FindRecord(units, "10011");
    EXPECT_FALSE(r.deleted);
    EXPECT_EQ(r["NAME"], Padded("yard", 29));
    // An amount below 1 gets a negative exponent, again with three digits.
    EXPECT_EQ(r["QTYSTRING"], "9.144000000000000E-001");
    EXPECT_EQ(r["CATID"], "100");
}

TEST(UnitManager, HiddenUnitsAreListedAndOnlyAnUpperCaseYTicksTheBox) {
    App app = App::Start(Fixture("manager"));
    ShowCategory(app, "Length");
    // IndexOf must find the hidden unit; the manager lists it so that it can be edited and shown
    // again.
    ASSERT_GE(Units(app).IndexOf("league"), 0);

    // The unit "lower" holds a small "y", which leaves the box clear. Saving it untouched then
    // writes "N", so the stored value follows the box and not the old text.
    const struct {
        const char* category;
        const char* unit;
        bool ticked;
        const char* stored; // HIDE after Save without changes
    } kCases[] = {
        {"Length", "league", true, "Y"}, {"Odd", "lower", false, "N"}, {"Odd", "sixteen", false, "N"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.unit);
        // The category comes first, because choosing it refills the unit list in which the next
        // line selects.
        Categories(app).Select(c.category);
        Units(app).Select(c.unit);
        Window dlg = OpenUnitDialog(app, IDC_EDIT_UNIT);
        EXPECT_EQ(dlg.Button(IDC_HIDE).Checked(), c.ticked);
        SaveUnitDialog(app, dlg);
    }
    // Ticking the box hides a unit.
    Categories(app).Select("Weight");
    Units(app).Select("gram");
    Window dlg = OpenUnitDialog(app, IDC_EDIT_UNIT);
    // A click toggles the box. The unit starts with it clear, so one click ticks it and 10005 must
    // end with "Y".
    dlg.Click(IDC_HIDE);
    SaveUnitDialog(app, dlg);
    EXPECT_EQ(Units(app).SelectedName(), "gram");

    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    EXPECT_EQ(FindRecord(units, "10003")["HIDE"], "Y");
    EXPECT_EQ(FindRecord(units, "10008")["HIDE"], "N");
    EXPECT_EQ(FindRecord(units, "10009")["HIDE"], "N");
    EXPECT_EQ(FindRecord(units, "10005")["HIDE"], "Y");
}

TEST(UnitManager, SaveWritesTheCategoryNameSelectedNow) {
    App app = App::Start(Fixture("manager"));
    app.Tab(kCategoryTab);
    RenameCategory(app, "Distance"); // Length, selected first
    // At this point meter's own record still says Length, yet the unit is listed under Distance:
    // the list goes by the category's ID and not by the name stored with the unit.
    ShowCategory(app, "Distance");
    Units(app).Select("meter");
    Window dlg = OpenUnitDialog(app, IDC_EDIT_UNIT);
    // Nothing was changed in the dialog, but Save still rewrites the record and with it the copy
    // of the category name.
    SaveUnitDialog(app, dlg);

    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    OutsideRecord meter = FindRecord(units, "10000");
    // The expected name is padded to whatever width the field was read with, so the test does not
    // depend on that width.
    EXPECT_EQ(meter["CATEGORY"], Padded("Distance", meter["CATEGORY"].size()));
    EXPECT_EQ(meter["CATID"], "100");
    EXPECT_EQ(meter["NAME"], Padded("meter", 29));
    EXPECT_EQ(meter["QTYSTRING"], "1.000000000000000E+000");
    EXPECT_EQ(meter["HIDE"], "N");
    // A unit not saved since keeps the name it had.
    EXPECT_EQ(Unpadded(FindRecord(units, "10001")["CATEGORY"]), "Length");
}

TEST(UnitManager, DeleteSelectsTheFollowingUnitThenTheNewLastThenNothing) {
    App app = App::Start(Fixture("manager"));
    ShowCategory(app, "Length");
    std::map<std::string, std::string> before = TableFiles(app);
    Units(app).Select("mile");
    app.Click(IDC_DELETE);
    AnswerDelete(app, IDNO);
    EXPECT_EQ(Units(app).Count(), 4);
    EXPECT_EQ(Units(app).SelectedName(), "mile");
    EXPECT_EQ(TableFiles(app), before);

    DeleteInTurn(app, {
                          {"Length", "league", {"foot", "meter", "mile"}, "meter"}, // a middle unit
                          {"Length", "mile", {"foot", "meter"}, "meter"},           // the last unit
                          {"Volume", "liter", {}, ""},                              // the only unit
                      });

    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    ASSERT_EQ(units.size(), 11u);
    for (const char* id : {"10002", "10003", "10010"}) EXPECT_TRUE(FindRecord(units, id).deleted) << id;
    for (const char* id : {"10000", "10001"}) EXPECT_FALSE(FindRecord(units, id).deleted) << id;
}

// The next-to-last unit deleted: the unit that followed it, now the last one, is selected, not
// the one before. Each step deletes the next-to-last of its category's list as it stands.
TEST(UnitManager, DeletingTheNextToLastSelectsTheNewLast) {
    App app = App::Start(Fixture("manager"));
    app.Tab(kUnitTab);
    DeleteInTurn(app, {
                          {"Length", "meter", {"foot", "league", "mile"}, "mile"},
                          {"Length", "league", {"foot", "mile"}, "mile"},
                          {"Weight", "gram", {"kilogram"}, "kilogram"}, // the first of two
                          {"Odd", "lower", {"blank", "letters", "sixteen"}, "sixteen"},
                          {"Odd", "letters", {"blank", "sixteen"}, "sixteen"},
                      });
    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    for (const char* id : {"10000", "10003", "10005", "10007", "10008"})
        EXPECT_TRUE(FindRecord(units, id).deleted) << id;
    for (const char* id : {"10001", "10002", "10004", "10006", "10009", "10010"})
        EXPECT_FALSE(FindRecord(units, id).deleted) << id;
}

TEST(UnitManager, EditAndDeleteWithNoUnitSelectedDoNothing) {
    App app = App::Start(Fixture("manager"));
    // Surface has no units, so choosing it leaves the unit list without a selection, as the helper
    // below requires.
    ShowCategory(app, "Surface");
    EXPECT_EQ(Units(app).Count(), 0);
    ExpectEditAndDeleteDoNothing(app);
    app.Exit();
}

TEST(UnitManager, WithoutCategoriesBothListsAreEmptyAndAddIsRefused) {
    App app = App::Start(Fixture("manager_empty"));
    TabFromEmptyConversion(app, kUnitTab);
    EXPECT_EQ(Categories(app).Count(), 0);
    EXPECT_EQ(Units(app).Count(), 0);
    std::map<std::string, std::string> before = TableFiles(app);
    // A unit without a category would be stored where no list shows it.
    app.Click(IDC_ADD);
    EXPECT_EQ(AnswerMessage(app), "Please select a category for the new unit.");
    // After the refusal is answered, the unit dialog must not open all the same.
    ExpectNoOtherWindow(app);
    EXPECT_EQ(TableFiles(app), before);
    ExpectEditAndDeleteDoNothing(app);
    app.Exit();
}

TEST(UnitManager, AddStoresOverlongAndDuplicateNamesAsTypedAndCancelWritesNothing) {
    App app = App::Start(Fixture("manager"));
    ShowCategory(app, "Weight");
    std::map<std::string, std::string> before = TableFiles(app);
    Window dlg = OpenUnitDialog(app, IDC_ADD);
    // The values are ones that Save would accept, so only the Cancel can be the reason that
    // nothing is stored.
    FillUnitDialog(dlg, "never", "1", true);
    dlg.Click(IDCANCEL);
    ASSERT_TRUE(dlg.WaitClosed());
    EXPECT_EQ(Units(app).Names(), (std::vector<std::string>{"gram", "kilogram"}));
    EXPECT_EQ(TableFiles(app), before);

    const std::string overlong = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij"; // 36 characters
    // The name field holds 29 characters, so the last seven are lost and the list shows the name
    // up to "abc". After this Add no unit is selected, unlike after one whose name fits.
    AddUnit(app, overlong, "2", true);
    EXPECT_EQ(Units(app).Selected(), -1);
    // Weight already has a gram. Names need not be unique: a second record is added under its own
    // ID, and the list shows both.
    AddUnit(app, "gram", "0.001");
    EXPECT_EQ(Units(app).Names(),
              (std::vector<std::string>{overlong.substr(0, 29), "gram", "gram", "kilogram"}));
    EXPECT_EQ(Units(app).SelectedName(), "gram");

    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    // The first unit really stored gets 10011, so the cancelled dialog has used up no ID.
    OutsideRecord cut = FindRecord(units, "10011");
    EXPECT_EQ(cut["NAME"], overlong.substr(0, 29));
    EXPECT_EQ(cut["CATID"], "101");
    EXPECT_EQ(cut["HIDE"], "Y");
    EXPECT_EQ(FindRecord(units, "10012")["NAME"], Padded("gram", 29));
}

TEST(UnitManager, ChoosingACategoryListsItsUnitsAndComingBackStartsOverAtTheFirst) {
    App app = App::Start(Fixture("manager"));
    app.Tab(kUnitTab);
    EXPECT_EQ(Categories(app).Names(),
              (std::vector<std::string>{"Length", "Odd", "Surface", "Volume", "Weight"}));
    EXPECT_EQ(Categories(app).SelectedName(), "Length");
    EXPECT_EQ(Units(app).Names(), (std::vector<std::string>{"foot", "league", "meter", "mile"}));
    EXPECT_EQ(Units(app).SelectedName(), "foot");
    // Each entry carries the ID of its unit. The first entry is foot with 10001, not meter with
    // 10000, because the list is sorted by name and not by ID.
    EXPECT_EQ(Units(app).Data(Units(app).Selected()), 10001);

    Categories(app).Select("Weight");
    EXPECT_EQ(Units(app).Names(), (std::vector<std::string>{"gram", "kilogram"}));
    EXPECT_EQ(Units(app).SelectedName(), "gram");
    Units(app).Select("kilogram");
    Categories(app).Select("Surface");
    EXPECT_EQ(Units(app).Count(), 0);
    Categories(app).Select("Weight");

    // Weight is selected when the page is left. On return the page is back at the first category
    // and its first unit, so nothing may rely on a selection surviving a change of tab.
    app.Tab("About");
    app.Tab(kUnitTab);
    EXPECT_EQ(Categories(app).SelectedName(), "Length");
    EXPECT_EQ(Units(app).SelectedName(), "foot");
    app.Exit();
}

} // namespace

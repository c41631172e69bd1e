// The leave-check check run by scripts/test, on a small tree of its own: a
// rail screen that registers, a form that does not, the dialog openers that
// register for their callers, the list of places without work and its stale
// lines.
#include "support/planted_tree.h"

#include <QTemporaryDir>
#include <QTest>

// Tests the check-leave-checks script, which wants each place that takes input to register a leave
// check or to be listed with a reason. writeBaseTree() lays down a tree that passes; each row of
// plantedFiles_data() then adds or replaces one file, may add the list, and names what the message
// must carry. plantedFiles() writes these in that order and leaves the judging to verifyVerdict().
// The rows go from whole files to search inputs, stale lines of the list, pieces of a form, single
// dialogs, and at last folders with rules of their own.
class TstCheckLeaveChecks : public QObject
{
    Q_OBJECT

    static void writeBaseTree(const QString &root)
    {
        QVERIFY(QDir(root).mkpath(QStringLiteral("cmake")));
        QVERIFY(QFile::copy(QDir(sourceRoot()).filePath(QStringLiteral("cmake/layers.txt")),
                            QDir(root).filePath(QStringLiteral("cmake/layers.txt"))));
        // The screen table puts ReturnScreen and FindScreen on the rail. The script has to find
        // the source of each by its class name, so the names here must match the constructors
        // planted below.
        writeFile(root, QStringLiteral("src/screen_table.cpp"),
                  "QList<ScreenRow> buildTable() { return {{\"ret_new\", [] { return new ReturnScreen(); }},"
                  " {\"find\", [] { return new FindScreen(); }}}; }\n");
        // A screen of the rail whose only input is a search field.
        writeFile(root, QStringLiteral("src/customers/screens/find_screen.cpp"),
                  "FindScreen::FindScreen() { m_search = new NeuSearchField(p); }\n");
        // Registers the page and includes the header of item_cell, the part that later rows plant.
        // That makes this screen the form the part belongs to.
        writeFile(root, QStringLiteral("src/returns/screens/return_screen.cpp"),
                  "#include \"returns/widgets/item_cell.h\"\n"
                  "ReturnScreen::ReturnScreen()\n{\n    m_name = new NeuField(p);\n"
                  "    leave_guard::guardPage(this, {});\n}\n");
        // A form that asks and builds no other part.
        writeFile(root, QStringLiteral("src/returns/screens/return_note.cpp"),
                  "ReturnNote::ReturnNote()\n{\n    leave_guard::guardForm(new NeuField(p));\n}\n");
        // Builds a bare QLineEdit and registers nothing, yet the base tree must pass: inputs of
        // the design system in src/app/widgets are left to whoever uses them.
        writeFile(root, QStringLiteral("src/app/widgets/neu_field.cpp"), "NeuField::NeuField() { new QLineEdit; }\n");
        // Inputs of the project's own, named nowhere in the check.
        writeFile(root, QStringLiteral("src/customers/widgets/code_edit.h"),
                  "class CodeEdit : public QLineEdit\n{\n};\nclass PinEdit final : public CodeEdit\n{\n};\n");
        // The search inputs, and one of the project's own built on them.
        writeFile(root, QStringLiteral("src/app/widgets/neu_search_field.h"),
                  "class NeuSearchField final : public NeuField\n{\n};\n");
        // NeuSearchField and NeuFilterDropdown both derive from plain inputs, so the script must
        // tell them from their bases. CodeSearch, derived from NeuSearchField, has to inherit that
        // exception.
        writeFile(root, QStringLiteral("src/app/widgets/neu_dropdown.h"),
                  "class NeuFilterDropdown final : public NeuDropdown\n{\n};\n");
        writeFile(root, QStringLiteral("src/customers/widgets/code_search.h"),
                  "class CodeSearch : public NeuSearchField\n{\n};\n");
    }

private slots:
    void plantedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("list"); // scripts/leave-checks.txt
        // Empty when the check passes; else what its message must name.
        QTest::addColumn<QString>("named");

        const QString form = QStringLiteral("src/customers/screens/customer_form.cpp");
        const QString search = QStringLiteral("src/customers/screens/customer_list.cpp");
        // The planted file is beside the point and there is no list, so this row shows that the
        // base tree passes alone and that the list may be absent.
        QTest::newRow("nothing planted") << QStringLiteral("src/utils/x.cpp") << QStringLiteral("int x;\n") << QString()
                                         << QString();
        QTest::newRow("a form without a leave check")
            << form << QStringLiteral("void f() { auto *e = new QPlainTextEdit; }\n") << QString() << form;
        QTest::newRow("a form that registers")
            << form << QStringLiteral("void f() { auto *e = new NeuField(p); leave_guard::guardForm(e); }\n")
            << QString() << QString();
        // No leave_guard call appears here. The opener registers for its caller, so calling it
        // counts as registering; showNeuDialogModal() in later rows does not.
        QTest::newRow("a dialog through the catalogue opener")
            << form
            << QStringLiteral("void f() { auto *e = new NeuField(p); openCatalogueFormDialog(this, t, i, e, 520, s); }\n")
            << QString() << QString();
        // Search and filter inputs hold no work by their type; anything else
        // named beside them makes the file a place again.
        QTest::newRow("a search field, known by its type")
            << search << QStringLiteral("void f() { m_search = new NeuSearchField(p); }\n") << QString() << QString();
        QTest::newRow("filter drop-downs and a search of the project's own")
            << search
            << QStringLiteral("void f()\n{\n    m_kind = new NeuFilterDropdown(i);\n    m_code = new CodeSearch(p);\n}\n")
            << QString() << QString();
        // QLineEdit is named twice, in the include and in the signal's address, but is not built.
        // Neither mention may turn a search into a place with work.
        QTest::newRow("a search field's include and its editor's signal build nothing")
            << search
            << QStringLiteral("#include <QLineEdit>\nvoid f()\n{\n    m_search = new NeuSearchField(p);\n"
                              "    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, g);\n}\n")
            << QString() << QString();
        QTest::newRow("a plain field beside a search field")
            << search << QStringLiteral("void f()\n{\n    m_search = new NeuSearchField(p);\n    m_note = new NeuField(p);\n}\n")
            << QString() << search;
        // The signal's class is to be passed over, but the new QLineEdit on the line before it
        // still counts. Ignoring the name throughout the file would lose this case.
        QTest::newRow("a plain editor beside a filter, named only through the signal's class")
            << search
            << QStringLiteral("void f()\n{\n    m_kind = new NeuFilterDropdown(i);\n    auto *e = new QLineEdit;\n"
                              "    connect(e, &QLineEdit::textChanged, this, g);\n}\n")
            << QString() << search;
        // Nothing but the filter is built here. The plain NeuDropdown in the parameter list is
        // enough to make the file a place again.
        QTest::newRow("a kept choice passed where a filter is built")
            << search << QStringLiteral("void f(NeuDropdown *role)\n{\n    m_kind = new NeuFilterDropdown(i);\n}\n")
            << QString() << search;
        // A search input needs no entry, so the line is stale and the list itself is named, with
        // the line's number, instead of the source.
        QTest::newRow("a search-only file still listed")
            << search << QStringLiteral("void f() { m_search = new NeuSearchField(p); }\n")
            << QStringLiteral("src/customers/screens/customer_list.cpp | none | the customer search\n")
            << QStringLiteral("scripts/leave-checks.txt:1");
        // A line has three fields: the place, a kind and the reason. "search" is not an accepted
        // kind, and the message must point at the line that uses it.
        QTest::newRow("a search listed by a kind the list no longer has")
            << search << QStringLiteral("void f() { m_search = new NeuField(p); }\n")
            << QStringLiteral("src/customers/screens/customer_list.cpp | search | the customer search\n")
            << QStringLiteral("scripts/leave-checks.txt:1");
        const QString find = QStringLiteral("src/customers/screens/find_screen.cpp");
        // Writes the same text the base tree already has for this screen, as the counterpart of
        // the next row, where one plain field is added.
        QTest::newRow("a screen of the rail with a search field only")
            << find << QStringLiteral("FindScreen::FindScreen() { m_search = new NeuSearchField(p); }\n") << QString()
            << QString();
        QTest::newRow("a screen of the rail with a plain field beside its search")
            << find
            << QStringLiteral("FindScreen::FindScreen()\n{\n    m_search = new NeuSearchField(p);\n"
                              "    m_name = new NeuField(p);\n}\n")
            << QString() << find;
        // The file was listed as having no leave check, but it registers now, so the line has to
        // go.
        QTest::newRow("a listed search that registers now")
            << search << QStringLiteral("void f() { m_search = new NeuField(p); leave_guard::guardPage(this, {}); }\n")
            << QStringLiteral("src/customers/screens/customer_list.cpp | none | the customer search\n")
            << QStringLiteral("scripts/leave-checks.txt:1");
        QTest::newRow("a listed file that is gone")
            << QStringLiteral("src/utils/x.cpp") << QStringLiteral("int x;\n")
            << QStringLiteral("src/customers/screens/gone.cpp | none | the customer search\n")
            << QStringLiteral("scripts/leave-checks.txt:1");
        // The file exists but builds only a label, so there is no input left for the line to
        // excuse.
        QTest::newRow("a listed file without inputs")
            << search << QStringLiteral("void f() { m_title = new QLabel; }\n")
            << QStringLiteral("src/customers/screens/customer_list.cpp | none | a title\n")
            << QStringLiteral("scripts/leave-checks.txt:1");
        // A piece of a page's form takes the page's registration in every
        // constructor of the classes that build its inputs.
        const QString cell = QStringLiteral("src/returns/widgets/item_cell.cpp");
        // The piece makes no call to leave_guard. Its constructor takes the page's registration as
        // a GuardedPage, and the editor is built in the initializer list, not in the body, so the
        // script has to read both.
        const QString piece = QStringLiteral("ItemCell::ItemCell(const leave_guard::GuardedPage &form, QWidget *parent)\n"
                                             "    : QWidget(parent), m_edit(new QLineEdit(this))\n{\n}\n");
        QTest::newRow("a part of a form that asks")
            << cell << piece << QString() << QString();
        // The second class leaves its GuardedPage parameter without a name, so the type alone must
        // be enough to recognise it.
        QTest::newRow("a piece of a piece, handed the registration")
            << cell
            << piece + QStringLiteral("\nPercentEditor::PercentEditor(const leave_guard::GuardedPage &, "
                                      "std::function<bool(double)> onApply)\n{\n    m_edit = new QLineEdit(this);\n}\n")
            << QString() << QString();
        // return_screen.cpp includes this part's header and registers, but that does not cover the
        // part: without a GuardedPage it is reported itself.
        QTest::newRow("a part of a form that does not ask")
            << cell << QStringLiteral("void f() { new QLineEdit; }\n") << QString() << cell;
        // ItemCell is in order here, but makeNote() belongs to no class that takes the
        // registration. One good constructor must not cover the whole file.
        QTest::newRow("a piece beside a free function that builds an input")
            << cell << piece + QStringLiteral("\nQWidget *makeNote()\n{\n    return new QPlainTextEdit;\n}\n") << QString()
            << cell;
        // An ItemCell made through the second constructor would have no registration, so one
        // constructor that takes it is not enough.
        QTest::newRow("a piece whose other constructor takes no registration")
            << cell << piece + QStringLiteral("\nItemCell::ItemCell(QWidget *parent)\n    : QWidget(parent)\n{\n}\n")
            << QString() << cell;
        QTest::newRow("a piece beside a class of its file that builds an input without it")
            << cell << piece + QStringLiteral("\nNoteBox::NoteBox()\n{\n    m_edit = new NeuField(p);\n}\n") << QString()
            << cell;
        QTest::newRow("a piece still listed")
            << cell << piece << QStringLiteral("src/returns/widgets/item_cell.cpp | stored | its cell\n")
            << QStringLiteral("scripts/leave-checks.txt:1");
        // return_note.cpp does register, but it neither includes nor builds the part, so the line
        // claims a link that does not exist. The list is named, not the part.
        QTest::newRow("a part listed under a form that asks but never builds it")
            << cell << QStringLiteral("void f() { new QLineEdit; }\n")
            << QStringLiteral("src/returns/widgets/item_cell.cpp | part | src/returns/screens/return_note.cpp\n")
            << QStringLiteral("scripts/leave-checks.txt:1");
        // A call into leave_guard is not yet a registration: dismissDialogOf() leaves the form as
        // unregistered as before.
        QTest::newRow("a form that only mentions the mechanism")
            << form << QStringLiteral("void f() { auto *e = new NeuField(p); leave_guard::dismissDialogOf(e); }\n")
            << QString() << form;
        QTest::newRow("a line of the list without a reason")
            << search << QStringLiteral("void f() { m_search = new NeuField(p); }\n")
            << QStringLiteral("src/customers/screens/customer_list.cpp | none\n")
            << QStringLiteral("scripts/leave-checks.txt:1");
        // Replaces the base tree's table and puts DashScreen in the same file, so that file is the
        // one named. A screen of the rail without inputs still has to be listed.
        QTest::newRow("a screen of the rail without inputs, not listed")
            << QStringLiteral("src/screen_table.cpp")
            << QStringLiteral("QList<ScreenRow> buildTable() { return {{\"ret_new\", [] { return new ReturnScreen(); }},"
                              " {\"dash\", [] { return new DashScreen(); }}}; }\n"
                              "DashScreen::DashScreen() { m_chart = new Chart; }\n")
            << QString() << QStringLiteral("src/screen_table.cpp");
        // No planted file has a constructor for LostScreen, so the script has no source to judge
        // and must name the table instead of passing over the screen.
        QTest::newRow("a screen of the rail whose source is missing")
            << QStringLiteral("src/screen_table.cpp")
            << QStringLiteral("QList<ScreenRow> buildTable() { return {{\"x\", [] { return new LostScreen(); }}}; }\n")
            << QString() << QStringLiteral("src/screen_table.cpp");
        // Setting the check directly on PageStack is refused. The 4 is the line of that call,
        // after the signature, the brace and the new field.
        QTest::newRow("a leave check set around the mechanism")
            << form
            << QStringLiteral("void f()\n{\n    new NeuField(p);\n    PageStack::setLeaveCheck(this, check);\n}\n")
            << QString() << QStringLiteral("src/customers/screens/customer_form.cpp:4");
        QTest::newRow("an input named in a comment only")
            << form << QStringLiteral("// Unlike the QLineEdit of the list, this shows text only.\nvoid f() {}\n")
            << QString() << QString();
        // The ways around the rule found in the code: a file that registers
        // one form and opens another dialog bare, and an input the list of
        // names did not know.
        QTest::newRow("one form registers, a dialog of the same file does not")
            << QStringLiteral("src/returns/screens/return_screen.cpp")
            << QStringLiteral("ReturnScreen::ReturnScreen()\n{\n    m_name = new NeuField(p);\n"
                              "    leave_guard::guardPage(this, {});\n}\n\n"
                              "void ReturnScreen::showEmails()\n{\n    auto *body = new EmailsBody;\n"
                              "    auto *o = NeuModalOverlay::open(host, body, c, 520, 18, true);\n}\n")
            << QString() << QStringLiteral("src/returns/screens/return_screen.cpp:10");
        QTest::newRow("a dialog handed to an opener, not registered")
            << form << QStringLiteral("void showNote(QWidget *w)\n{\n    co_await showNeuDialogModal(w, dialog);\n}\n")
            << QString() << QStringLiteral("src/customers/screens/customer_form.cpp:3");
        QTest::newRow("a dialog whose function registers its form")
            << form << QStringLiteral("void showNote(QWidget *w)\n{\n    leave_guard::guardForm(body);\n"
                                      "    co_await showNeuDialogModal(w, dialog);\n}\n")
            << QString() << QString();
        // showNote() registers nothing itself. The script has to follow new NoteEditor() to that
        // class's constructor, where guardForm() is called.
        QTest::newRow("a dialog whose body registers itself when made")
            << form << QStringLiteral("NoteEditor::NoteEditor()\n{\n    leave_guard::guardForm(this, [] { return true; });\n}\n\n"
                                      "void showNote(QWidget *w)\n{\n    auto *d = new NoteEditor();\n"
                                      "    co_await showNeuDialogModal(w, d);\n}\n")
            << QString() << QString();
        // For a single dialog the place is the file, a colon and the function that opens it. The
        // two rows after this one show such a line going stale, once because the function
        // registers and once because it is gone.
        QTest::newRow("a question listed with why")
            << form << QStringLiteral("void askFirst(QWidget *w)\n{\n    co_await showNeuDialogModal(w, question);\n}\n")
            << QStringLiteral("src/customers/screens/customer_form.cpp:askFirst | none | a question\n") << QString();
        QTest::newRow("a listed dialog that registers now")
            << form << QStringLiteral("void askFirst(QWidget *w)\n{\n    leave_guard::guardForm(b);\n"
                                      "    co_await showNeuDialogModal(w, question);\n}\n")
            << QStringLiteral("src/customers/screens/customer_form.cpp:askFirst | none | a question\n")
            << QStringLiteral("scripts/leave-checks.txt:1");
        QTest::newRow("a listed dialog whose function is gone")
            << form << QStringLiteral("void other() {}\n")
            << QStringLiteral("src/customers/screens/customer_form.cpp:askFirst | none | a question\n")
            << QStringLiteral("scripts/leave-checks.txt:1");
        // PinEdit derives from CodeEdit and that from QLineEdit, so the script must follow the
        // classes declared in the tree over two steps to see an input.
        QTest::newRow("a screen using an input of the project's own, derived twice")
            << QStringLiteral("src/customers/screens/code_screen.cpp")
            << QStringLiteral("CodeScreen::CodeScreen() { m_pin = new PinEdit; }\n") << QString()
            << QStringLiteral("src/customers/screens/code_screen.cpp");
        // No file of the base tree declares these two classes, so the script has to know them as
        // inputs without a base class to follow.
        QTest::newRow("a date row and a segmented choice are inputs")
            << form << QStringLiteral("void f() { new NeuDateRow(p); new TesmorSegmentedPill(sp); }\n") << QString()
            << form;
        QTest::newRow("a form in a folder of the application's own")
            << QStringLiteral("src/app/forms/note_form.cpp") << QStringLiteral("void f() { auto *e = new QLineEdit; }\n")
            << QString() << QStringLiteral("src/app/forms/note_form.cpp");
        // src/app/root gets no exception, and neither does src/app/forms above, unlike the theme
        // and widgets folders in the next two rows.
        QTest::newRow("a form beside the application root")
            << QStringLiteral("src/app/root/welcome_form.cpp") << QStringLiteral("void f() { new NeuField(p); }\n")
            << QString() << QStringLiteral("src/app/root/welcome_form.cpp");
        // The theme casts to QLineEdit to style it and builds none, so it must pass without
        // registering.
        QTest::newRow("the theme styles the editors")
            << QStringLiteral("src/app/theme/material_theme.cpp")
            << QStringLiteral("void style(QWidget *w) { if (auto *e = qobject_cast<QLineEdit *>(w)) e->setFrame(false); }\n")
            << QString() << QString();
        QTest::newRow("the design system's own inputs")
            << QStringLiteral("src/app/widgets/neu_number_field.cpp")
            << QStringLiteral("NeuNumberField::NeuNumberField() { new QLineEdit; }\n") << QString() << QString();
    }
    void plantedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(QString, list);
        QFETCH(QString, named);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeBaseTree(dir.path());
        // Has to come after writeBaseTree(), because some rows give the path of a base file, such
        // as src/screen_table.cpp, and mean to replace it.
        writeFile(dir.path(), file, text.toUtf8());
        // Without a list in the row the file is not created at all, so those rows run against a
        // missing list, not an empty one.
        if (!list.isEmpty())
            writeFile(dir.path(), QStringLiteral("scripts/leave-checks.txt"), list.toUtf8());

        verifyVerdict(QStringLiteral("check-leave-checks"), dir.path(), named);
    }
};

QTEST_GUILESS_MAIN(TstCheckLeaveChecks)
#include "tst_check_leave_checks.moc"

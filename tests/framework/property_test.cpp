// The property model: value types and text, editing rules, levels, pending states and the
// property list's lookups.

#include "fixture.h"

#include "framework/propertyeditor.h"

#include <QDate>
#include <QRect>

#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------- value types

struct TTypeCase {
    // A ZaVType value, given to the name, category and conversion functions.
    int Type;
    const char *Name;
    int Category;
    QVariant Input;
    // An invalid QVariant here means ConvertToValueType must throw EZaVError.
    QVariant Expected;  // invalid: the conversion fails
};

// gtest calls this to describe a parameter in failure output, so a failing row shows its type name
// and input text.
void PrintTo(const TTypeCase &c, std::ostream *os)
{
    *os << c.Name << " from " << ValueToText(c.Input).toStdString();
}

class CoreValueTypes : public ::testing::TestWithParam<TTypeCase> {};

TEST_P(CoreValueTypes, NameCategoryAndConversion)
{
    const TTypeCase c = GetParam();
    EXPECT_EQ(ValueTypeName(c.Type), QString::fromLatin1(c.Name));
    EXPECT_EQ(ValueTypeCategory(c.Type), c.Category);
    if (!c.Expected.isValid()) {
        EXPECT_THROW(ConvertToValueType(c.Input, c.Type), EZaVError);
        return;
    }
    const QVariant converted = ConvertToValueType(c.Input, c.Type);
    // The type id is checked as well as the value. A converted value that compares equal but has
    // another type, such as a double for Word, would fail here.
    EXPECT_EQ(converted.typeId(), c.Expected.typeId());
    EXPECT_EQ(converted, c.Expected);
}

// Rows of note: SmallInt trims " 42 "; Word rounds 7.6 up to 8; Currency rounds 1.234567 to four
// places, 1.2346; BCD turns int 3 into double 3.0; unparsable text for Integer, Boolean and Date
// throws. The remaining types keep their input as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreValueTypes,
    ::testing::Values(
        TTypeCase{ZaVType::Unknown, "Unknown", 0, QStringLiteral("x"), QStringLiteral("x")},
        TTypeCase{ZaVType::String, "String", 3, QVariant(12), QStringLiteral("12")},
        TTypeCase{ZaVType::SmallInt, "SmallInt", 2, QStringLiteral(" 42 "), QVariant(42)},
        TTypeCase{ZaVType::Integer, "Integer", 2, QStringLiteral("4x"), QVariant()},
        TTypeCase{ZaVType::Word, "Word", 2, QVariant(7.6), QVariant(8)},
        TTypeCase{ZaVType::Boolean, "Boolean", 1, QStringLiteral("TRUE"), QVariant(true)},
        TTypeCase{ZaVType::Boolean, "Boolean", 1, QStringLiteral("maybe"), QVariant()},
        TTypeCase{ZaVType::Float, "Float", 2, QStringLiteral("2.5"), QVariant(2.5)},
        TTypeCase{ZaVType::Currency, "Currency", 2, QStringLiteral("1.234567"), QVariant(1.2346)},
        TTypeCase{ZaVType::BCD, "BCD", 2, QVariant(3), QVariant(3.0)},
        TTypeCase{ZaVType::Date, "Date", 4, QStringLiteral("2024-02-29"),
                  QVariant(QDate(2024, 2, 29))},
        TTypeCase{ZaVType::Date, "Date", 4, QStringLiteral("yesterday"), QVariant()},
        TTypeCase{ZaVType::Time, "Time", 4, QStringLiteral("13:05:00"), QVariant(QTime(13, 5))},
        TTypeCase{ZaVType::DateTime, "DateTime", 4, QStringLiteral("2024-02-29 13:05:00"),
                  QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 5)))},
        TTypeCase{ZaVType::Bytes, "Bytes", 0, QStringLiteral("raw"), QStringLiteral("raw")},
        TTypeCase{ZaVType::AutoInc, "AutoInc", 2, QStringLiteral("9"), QVariant(9)},
        TTypeCase{ZaVType::Memo, "Memo", 3, QStringLiteral("long"), QStringLiteral("long")},
        TTypeCase{ZaVType::Cursor, "Cursor", 0, QVariant(1), QVariant(1)}));

TEST(CoreValues, TextOfValuesAndValuesOfText)
{
    EXPECT_EQ(ValueToText(QVariant()), QString());
    EXPECT_EQ(ValueToText(QVariant(true)), QStringLiteral("True"));
    EXPECT_EQ(ValueToText(QVariant(12)), QStringLiteral("12"));
    EXPECT_EQ(ValueToText(QVariant(0.5)), QStringLiteral("0.5"));
    EXPECT_EQ(ValueToText(QVariant(QDate(2001, 2, 3))), QStringLiteral("2001-02-03"));
    EXPECT_EQ(ValueToText(QVariant(QRect(1, 2, 3, 4))), QStringLiteral("????"));
    // TextToValue turns empty text into no value at all, not an empty string.
    EXPECT_FALSE(TextToValue(QString()).isValid());
    EXPECT_EQ(TextToValue(QStringLiteral("x")), QVariant(QStringLiteral("x")));
}

TEST(CoreValues, SameValueTreatsBlanksAlikeAndComparesAcrossTypes)
{
    struct TCase {
        QVariant A;
        QVariant B;
        bool Same;
    };
    // A null value and an empty string count as the same, but an empty string is not 0. Text is
    // compared case-sensitively. "1" and 1 match after conversion. "one" cannot convert, so it is
    // unequal rather than an error.
    const TCase cases[] = {
        {QVariant(), QVariant(), true},
        {QVariant(), QStringLiteral(""), true},
        {QVariant(), QStringLiteral("x"), false},
        {QStringLiteral("x"), QStringLiteral("X"), false},
        {QStringLiteral("1"), QVariant(1), true},
        {QVariant(1), QVariant(1.0), true},
        {QStringLiteral("one"), QVariant(1), false},  // a comparison that fails: different
        {QStringLiteral("true"), QVariant(true), true},
        {QStringLiteral(""), QVariant(0), false},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(SameValue(c.A, c.B), c.Same)
            << ValueToText(c.A).toStdString() << " vs " << ValueToText(c.B).toStdString();
}

// ---------------------------------------------------------------- editing rules

class CoreProperty : public ::testing::Test {
protected:
    // Builds one child "a" and gives it five specs: name, attributes, value type, initial value
    // and, for HIDDEN, a fifth field of 0. The level test shows HIDDEN at level 0.
    CoreProperty() : tree({QStringLiteral("a")})
    {
        node = tree.Child(QStringLiteral("a"));
        node->PropSpecs = {
            {QStringLiteral("NAME"), ZaVAttr::Editable, ZaVType::String, QStringLiteral("v")},
            {QStringLiteral("COUNT"), ZaVAttr::Editable, ZaVType::Integer, QVariant(1)},
            {QStringLiteral("FIXED"), {}, ZaVType::String, QStringLiteral("f")},
            {QStringLiteral("EMPTY"), {}, ZaVType::String, {}},
            {QStringLiteral("HIDDEN"), ZaVAttr::Editable, ZaVType::String, {}, 0},
        };
    }
    // GetProperty throws EZaVError for a name that does not exist, so P can be used only for the
    // five specs.
    TEProperty *P(const char *name) { return node->GetProperty(QString::fromLatin1(name)); }

    TTreeHolder tree;
    TTestNode *node = nullptr;
};

// The failed conversion still leaves the property pending as Modified, yet Value keeps 1. A later
// valid text then converts and replaces it.
TEST_F(CoreProperty, ValueThatCannotBeConvertedIsRefusedAfterBecomingPending)
{
    try {
        P("COUNT")->SetValue(QStringLiteral("many"));
        ADD_FAILURE() << "no error";
    } catch (const EZaVError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("COUNT cannot have a value of many"));
    }
    EXPECT_EQ(P("COUNT")->PendingState(), ZaVEdit::Modified);
    EXPECT_EQ(P("COUNT")->Value(), QVariant(1));
    P("COUNT")->SetText(1, QStringLiteral("5"));
    EXPECT_EQ(P("COUNT")->Value(), QVariant(5));
}

TEST_F(CoreProperty, ReadOnlyAndObjectWithoutEditRefuseChanges)
{
    try {
        // FIXED has no Editable attribute, so SetValue throws before anything becomes pending.
        P("FIXED")->SetValue(QStringLiteral("g"));
        ADD_FAILURE() << "no error";
    } catch (const EZaVError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Cannot edit FIXED"));
    }
    EXPECT_EQ(P("FIXED")->PendingState(), ZaVEdit::Unchanged);
    // With Edit passed as the second argument, the effective attributes lose Editable even for
    // NAME, and SetValue then fails without changing the node's edit state.
    node->ChangeCapabilities({}, ZaVOp::Edit);
    EXPECT_FALSE((P("NAME")->GetEffectiveAttributes()).testFlag(ZaVAttr::Editable));
    EXPECT_THROW(P("NAME")->SetValue(QStringLiteral("w")), EZaVError);
    EXPECT_EQ(node->EditState(), ZaVEdit::Unchanged);
}

TEST_F(CoreProperty, LevelHidesEmptyReadOnlyPropertiesOnly)
{
    // NAME is editable and FIXED has a value, so both show at level 1. EMPTY is read-only and
    // empty, so it drops to 0. HIDDEN is 0 from its spec.
    EXPECT_EQ(P("NAME")->GetLevel(), 1);
    EXPECT_EQ(P("FIXED")->GetLevel(), 1);
    EXPECT_EQ(P("EMPTY")->GetLevel(), 0);
    EXPECT_EQ(P("HIDDEN")->GetLevel(), 0);
    // Marking EMPTY Required raises it back to level 1 although it is still empty and read-only.
    P("EMPTY")->SetAttributes(P("EMPTY")->Attributes() | ZaVAttr::Required);
    EXPECT_EQ(P("EMPTY")->GetLevel(), 1);
}

TEST_F(CoreProperty, StoreValueIsNoEditButAnnouncesTheValue)
{
    TNoteRecorder notes;
    // Loads before listening, so the loading itself produces no note.
    node->EnsureLoaded();
    notes.Listen(node);
    // StoreValue sets the value without making the property pending or the node edited, yet it
    // sends exactly one PropertiesChanged note.
    P("NAME")->StoreValue(QStringLiteral("loaded"));
    EXPECT_EQ(P("NAME")->PendingState(), ZaVEdit::Unchanged);
    EXPECT_EQ(node->EditState(), ZaVEdit::Unchanged);
    ASSERT_EQ(notes.Notes.size(), 1);
    EXPECT_EQ(notes.Notes.first().Kind, ZaVNotify::PropertiesChanged);
    EXPECT_EQ(notes.Notes.first().Value, 2);
    P("NAME")->StoreText(QString());
    // Unlike TextToValue, StoreText keeps empty text as a valid string value.
    EXPECT_TRUE(P("NAME")->Value().isValid());  // the empty text stays a string here
}

TEST_F(CoreProperty, ListLookupsAndCounting)
{
    TEProperties *list = node->Properties();
    EXPECT_FALSE(list->Loaded());
    // The list starts unloaded; Item loads it.
    EXPECT_EQ(list->Item(0)->Name(), QStringLiteral("NAME"));  // indexing loads
    EXPECT_TRUE(list->Loaded());
    list->Unload();
    EXPECT_EQ(list->Count(), 5);  // so does counting
    // Display-name lookup ignores case and falls back to the name while no display name is set.
    // After SetDisplayName, "CAPTION" finds the property by its new display name.
    EXPECT_EQ(list->GetPropertyByDisplayName(QStringLiteral("name")), P("NAME"));
    P("NAME")->SetDisplayName(QStringLiteral("Caption"));
    EXPECT_EQ(list->FindByDisplayName(QStringLiteral("CAPTION")), P("NAME"));
    EXPECT_EQ(list->Find(QStringLiteral("name")), nullptr);  // names compare case-sensitively
    try {
        node->GetProperty(QStringLiteral("NOPE"));
        ADD_FAILURE() << "no error";
    } catch (const EZaVError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Property NOPE does not exist"));
    }
    // Traced on the specs: the Editable ones are NAME and COUNT at level 1 and HIDDEN at level 0.
    // Lowering the first argument from 1 to 0 adds HIDDEN, so 2 becomes 3. No spec has Required,
    // so the call asking for both flags with true counts 0.
    EXPECT_EQ(list->CountMatching(1, 2, false, ZaVAttr::Editable), 2);
    EXPECT_EQ(list->CountMatching(0, 2, false, ZaVAttr::Editable), 3);
    EXPECT_EQ(list->CountMatching(0, 2, true, ZaVAttr::Editable | ZaVAttr::Required), 0);

    TEPropertyDefs plain;  // a definition list does not load anything
    // A definition built with a parent list joins that list, so it is item 0; index 1 is out of
    // range and throws.
    auto *definition = new TEPropertyDef(&plain);
    definition->SetName(QStringLiteral("D"));
    EXPECT_EQ(plain.Item(0), definition);
    EXPECT_EQ(plain.Get(QStringLiteral("D")), definition);
    EXPECT_THROW(plain.Item(1), EZaVError);
}

TEST_F(CoreProperty, ChangedCountFollowsPendingStatesAndDestruction)
{
    // SetValueChecked makes each property pending, so two pending properties give a changed count
    // of 2 and the node becomes Modified.
    P("NAME")->SetValueChecked(QStringLiteral("w"));
    P("COUNT")->SetValueChecked(QVariant(2));
    EXPECT_EQ(node->Properties()->ChangedCount(), 2);
    EXPECT_EQ(node->EditState(), ZaVEdit::Modified);
    node->Properties()->Unload();  // destroying pending properties uncounts them
    EXPECT_EQ(node->Properties()->ChangedCount(), 0);
}

TEST(CorePropertyDef, EditorBitsComeAndGoWithTheEditorAndAssignCopies)
{
    // The editor is not owned by the definitions; it outlives them as a local.
    TEStringValues values(QStringList{QStringLiteral("A")});
    TEPropertyDefs defs;
    auto *source = new TEPropertyDef(&defs);
    source->SetName(QStringLiteral("S"));
    source->SetDisplayName(QStringLiteral("Shown"));
    source->SetLevel(2);
    source->SetValueType(ZaVType::Integer);
    source->SetEditor(&values);
    EXPECT_EQ(source->Attributes(), ZaVAttr::Values);  // GetEditor cleared, editor bits added
    source->SetEditor(nullptr);
    EXPECT_EQ(source->Attributes(), TEPropertyAttributes());
    source->SetEditor(&values);

    auto *copy = new TEPropertyDef(&defs);
    copy->SetAttributes({});
    // Assign copies name, display name, level, value type and the editor pointer itself (the same
    // object). Count staying at 2 shows it neither adds nor removes definitions.
    copy->Assign(source);
    EXPECT_EQ(copy->Name(), QStringLiteral("S"));
    EXPECT_EQ(copy->GetDisplayName(), QStringLiteral("Shown"));
    EXPECT_EQ(copy->Level(), 2);
    EXPECT_EQ(copy->ValueType(), ZaVType::Integer);
    EXPECT_EQ(copy->GetEditor(), &values);
    EXPECT_EQ(defs.Count(), 2);
}

}  // namespace

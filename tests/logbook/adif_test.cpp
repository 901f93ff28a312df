// The ADIF record and the logbook file: values checked, lengths in bytes,
// received text kept as data, the header once, earlier records never
// touched.
#include "logbook/adif.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "logbook/qso_form.h"
#include "tests/support/adif_reader.h"
#include "tests/support/tool_run.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing_adif::read_adif;

// Gives each test its own scratch folder under the system temp directory. The name joins the
// process id and a per-process counter, so test processes running side by side, and several
// instances in one process, get different folders. The folder and its contents are removed when
// the object goes out of scope.
class TempDir {
 public:
  TempDir() {
    // The counter is static and atomic, so every TempDir made in this process gets a distinct
    // suffix, even across threads.
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("quorvel_log_" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1)));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// 2024-05-01 12:34:56 UTC.
constexpr std::int64_t kOn = 1714566896;

// A fully filled contact that the tests copy, changing single fields, so each check isolates the
// field it changes.
QsoRecord sample() {
  QsoRecord r;
  r.call = "DL1ABC";
  r.timeOn = kOn;
  // Time off is 600 seconds after time on, which the expected record shows as TIME_OFF 124456
  // against TIME_ON 123456.
  r.timeOff = kOn + 600;
  r.frequencyMhz = 7.044;
  r.name = "Hans";
  r.qth = "Berlin";
  r.grid = "JO62qm";
  r.comment = "first JVK contact";
  r.stationCallsign = "G4XYZ";
  return r;
}

// Calls may be lower case and may carry slash-separated prefixes and suffixes up to three parts.
// Four parts, empty parts, blanks, hyphens, all letters, all digits and over-long text are
// refused.
TEST(Adif, CallsignsAndLocators) {
  for (const char* call : {"DL1ABC", "dl1abc", "K1A", "3DA0XY", "EA8/DL1ABC", "DL1ABC/P", "VP2E/K1ABC/QRP"})
    EXPECT_TRUE(is_callsign(call)) << call;
  for (const char* call : {"", "D1", "DL1ABC/", "/P", "ABCDEF", "123456", "DL1 ABC", "A/B/DL1ABC/P", "DL-1ABC",
                           "DL1ABCDEFGHIJKLMNOPQR", "allcall"})
    EXPECT_FALSE(is_callsign(call)) << call;
  // Locators of 2, 4, 6 or 8 characters are accepted, with case ignored. RR99xx is the highest
  // accepted, while SA00 and JO62qz step just past the field and subsquare limits, and odd lengths
  // fail.
  for (const char* grid : {"JO", "JO62", "jo62QM", "RR99xx", "JO62qm45"}) EXPECT_TRUE(is_grid_locator(grid)) << grid;
  for (const char* grid : {"", "J", "JO6", "SA00", "JO62qz", "JO62qm4", "62JO"})
    EXPECT_FALSE(is_grid_locator(grid)) << grid;
}

TEST(Adif, BandsAndFrequencies) {
  struct Case {
    double mhz;
    const char* band;
  };
  // 7.0 and 7.3 both give 40m while 7.31 gives none, so both band edges are inclusive. A frequency
  // given in kHz (7044.0), zero and negatives give an empty band.
  for (const Case& c : {Case{0.1365, "2190m"}, Case{1.838, "160m"}, Case{3.588, "80m"}, Case{7.0, "40m"},
                        Case{7.044, "40m"}, Case{7.3, "40m"}, Case{7.31, ""}, Case{10.144, "30m"},
                        Case{14.0785, "20m"}, Case{28.12, "10m"}, Case{50.313, "6m"}, Case{144.3, "2m"},
                        Case{432.1, "70cm"}, Case{7044.0, ""}, Case{0.0, ""}, Case{-7.044, ""}})
    EXPECT_EQ(adif_band(c.mhz), c.band) << c.mhz;
  // At least three decimals are written, so 7 becomes 7.000, while 14.0785 keeps its fourth.
  // Trailing digits are cut, as 10.1404501 becomes 10.14045.
  EXPECT_EQ(adif_frequency(7.044), "7.044");
  EXPECT_EQ(adif_frequency(7), "7.000");
  EXPECT_EQ(adif_frequency(14.0785), "14.0785");
  EXPECT_EQ(adif_frequency(10.1404501), "10.14045");
}

TEST(Adif, ARecordAsLoggersReadIt) {
  // Normalizing fills in what sample() leaves unset: the expected text shows MODE MFSK and both
  // reports 599.
  const QsoRecord r = normalized_qso(sample());
  ASSERT_EQ(qso_problem(r), "");
  // Each field is <NAME:length>value followed by a blank, and the record ends with <EOR> and a
  // newline. The field order is fixed, so any reordering breaks this exact comparison.
  EXPECT_EQ(adif_record(r),
            "<CALL:6>DL1ABC <QSO_DATE:8>20240501 <TIME_ON:6>123456 <QSO_DATE_OFF:8>20240501 "
            "<TIME_OFF:6>124456 <FREQ:5>7.044 <BAND:3>40m <MODE:4>MFSK <RST_SENT:3>599 <RST_RCVD:3>599 "
            "<NAME:4>Hans <QTH:6>Berlin <GRIDSQUARE:6>JO62qm <COMMENT:17>first JVK contact "
            "<STATION_CALLSIGN:5>G4XYZ <EOR>\n");

  // Empty fields are left out; a submode appears when set; a station
  // callsign that is no callsign is not written; the day rolls over.
  QsoRecord bare = sample();
  // With no frequency, BAND disappears too, since it is derived from the frequency.
  bare.frequencyMhz.reset();
  bare.name = bare.qth = bare.grid = bare.comment = "";
  bare.submode = "JVK";
  // An invalid station callsign is silently dropped from the record, unlike an invalid contacted
  // call, which qso_problem refuses.
  bare.stationCallsign = "nocall";
  // Twenty seconds after 23:59:50 is 00:00:10, so QSO_DATE_OFF moves one day past QSO_DATE.
  bare.timeOn = 1714607990;  // 23:59:50
  bare.timeOff = bare.timeOn + 20;
  // Parsing the text back checks what a reader gets rather than the exact bytes.
  const auto fields = read_adif(adif_record(normalized_qso(bare)));
  ASSERT_EQ(fields.error, "");
  ASSERT_EQ(fields.records.size(), 1u);
  const auto& f = fields.records[0];
  // Summing the four counts checks all four absences in one assertion.
  EXPECT_EQ(f.count("FREQ") + f.count("BAND") + f.count("NAME") + f.count("STATION_CALLSIGN"), 0u);
  EXPECT_EQ(f.at("SUBMODE"), "JVK");
  EXPECT_EQ(f.at("QSO_DATE"), "20240501");
  EXPECT_EQ(f.at("QSO_DATE_OFF"), "20240502");
  EXPECT_EQ(f.at("TIME_OFF"), "000010");
}

// What another station sent, copied into a name or comment, stays data: the
// lengths count UTF-8 bytes, and "<", ">" and line breaks inside do not end
// the field or start another.
TEST(Adif, ReceivedTextNeverBreaksTheRecord) {
  QsoRecord r = sample();
  // ü takes two UTF-8 bytes, so the six letters declare length 7.
  r.name = "Jürgen";  // 7 bytes
  r.qth = "Tōkyō <EOR>";
  // A newline, a CRLF and a complete-looking CALL field and EOR sit inside the value. The record
  // reads back as one record with unchanged fields only if the declared byte lengths cover them.
  r.comment = "line one\nline two <CALL:4>XX1X <EOR>\r\nend";
  r = normalized_qso(r);
  ASSERT_EQ(qso_problem(r), "");
  const std::string text = adif_record(r);
  EXPECT_NE(text.find("<NAME:7>Jürgen "), std::string::npos) << text;
  const auto read = read_adif(text);
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.records.size(), 1u);
  EXPECT_EQ(read.records[0].at("NAME"), r.name);
  EXPECT_EQ(read.records[0].at("QTH"), r.qth);
  EXPECT_EQ(read.records[0].at("COMMENT"), r.comment);
  // CALL still reads DL1ABC, so the embedded <CALL:4>XX1X did not become a field.
  EXPECT_EQ(read.records[0].at("CALL"), "DL1ABC");
}

// Each case changes one field of the valid, unnormalized sample and expects qso_problem to return
// exactly one message naming that field.
TEST(Adif, ValuesThatCannotBeLogged) {
  struct Case {
    const char* what;
    void (*change)(QsoRecord&);
    const char* problem;
  };
  const Case cases[] = {
      {"no call", [](QsoRecord& r) { r.call = ""; }, "the call is empty"},
      {"not a call", [](QsoRecord& r) { r.call = "allcall"; }, "\"allcall\" is not a callsign"},
      {"off before on", [](QsoRecord& r) { r.timeOff = r.timeOn - 1; }, "the time off lies before the time on"},
      {"kHz for MHz", [](QsoRecord& r) { r.frequencyMhz = 7044; },
       "the frequency 7044.000 MHz is in no amateur band (give it in MHz, 7.044 for 40 m)"},
      {"mode", [](QsoRecord& r) { r.mode = "M FSK"; }, "the mode \"M FSK\" is not an ADIF mode name"},
      {"grid", [](QsoRecord& r) { r.grid = "JO6"; }, "\"JO6\" is not a grid locator"},
      {"report", [](QsoRecord& r) { r.rstSent = "5 9"; }, "the RST sent \"5 9\" is not a signal report"},
      {"bytes", [](QsoRecord& r) { r.name = "\xC3("; }, "the name is not UTF-8 text"},
      {"length", [](QsoRecord& r) { r.comment.assign(kQsoTextMax + 1, 'x'); },
       "the comment is longer than 1000 bytes"},
  };
  for (const Case& c : cases) {
    QsoRecord r = sample();
    c.change(r);
    EXPECT_EQ(qso_problem(r), c.problem) << c.what;
  }
}

TEST(Adif, TheLogbookGrowsByWholeRecordsUnderOneHeader) {
  TempDir dir;
  const fs::path file = logbook_path(dir.path());
  std::string error;
  // The first append creates the file and writes the header. The time passed with it becomes
  // CREATED_TIMESTAMP.
  ASSERT_TRUE(append_to_logbook(dir.path(), normalized_qso(sample()), kOn, error)) << error;
  QsoRecord second = sample();
  second.call = "EA8/DL1ABC/P";
  // This append passes kOn + 700, yet the header still shows the first time, so later appends
  // leave the header as it is.
  ASSERT_TRUE(append_to_logbook(dir.path(), normalized_qso(second), kOn + 700, error)) << error;

  const std::string text = read_file(file);
  // rfind from position 0 checks that the file starts with this line.
  EXPECT_EQ(text.rfind("QUORVEL logbook, ADIF 3.1.4\n", 0), 0u) << text;
  const auto read = read_adif(text);
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.header.at("ADIF_VER"), "3.1.4");
  EXPECT_EQ(read.header.at("PROGRAMID"), "QUORVEL");
  EXPECT_EQ(read.header.at("CREATED_TIMESTAMP"), "20240501 123456");
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[0].at("CALL"), "DL1ABC");
  EXPECT_EQ(read.records[1].at("CALL"), "EA8/DL1ABC/P");

  // A refused record writes nothing; what was there stays.
  QsoRecord bad = sample();
  bad.call = "D1";
  // The record goes in without normalizing; append_to_logbook checks it itself and reports the
  // problem through error.
  EXPECT_FALSE(append_to_logbook(dir.path(), bad, kOn, error));
  EXPECT_EQ(error, "\"D1\" is not a callsign");
  // The file is byte-for-byte what it was before the refused append.
  EXPECT_EQ(read_file(file), text);

  // An empty file left by another program gets the header too.
  TempDir other;
  { std::ofstream touch(logbook_path(other.path())); }
  // The file was created empty by a stream closed at once, and the append still writes the header
  // before the record.
  ASSERT_TRUE(append_to_logbook(other.path(), normalized_qso(sample()), kOn, error)) << error;
  // A count of 1 means the header was written exactly once.
  EXPECT_EQ(read_adif(read_file(logbook_path(other.path()))).header.count("ADIF_VER"), 1u);
}

TEST(Adif, ALogbookThatCannotBeWrittenSaysWhy) {
  TempDir dir;
  // A directory at the logbook path makes opening it for writing fail.
  fs::create_directory(logbook_path(dir.path()));  // a folder where the file belongs
  std::string error;
  EXPECT_FALSE(append_to_logbook(dir.path(), normalized_qso(sample()), kOn, error));
  // The error starts with a fixed text naming the path, then a colon and the system's reason.
  EXPECT_EQ(error.rfind("cannot write the logbook " + logbook_path(dir.path()).string() + ": ", 0), 0u) << error;
  // A folder that does not exist is not created; the system's message appears in the error.
  EXPECT_FALSE(append_to_logbook(dir.path() / "missing", normalized_qso(sample()), kOn, error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

TEST(QsoForm, FieldsToRecordAndBack) {
  std::int64_t t = 0;
  // Blanks around the text and a T separator are accepted. Missing seconds count as zero, giving
  // kOn - 56.
  EXPECT_TRUE(parse_utc_text("2024-05-01 12:34:56", t));
  EXPECT_EQ(t, kOn);
  EXPECT_TRUE(parse_utc_text(" 2024-05-01T12:34 ", t));
  EXPECT_EQ(t, kOn - 56);
  // A date without a time, an impossible day, hour 24, slashes and non-digit seconds all fail.
  for (const char* bad : {"", "2024-05-01", "2024-02-30 10:00", "2024-05-01 24:00", "2024/05/01 12:00",
                          "2024-05-01 12:34:5x"})
    EXPECT_FALSE(parse_utc_text(bad, t)) << bad;
  EXPECT_EQ(utc_text(kOn), "2024-05-01 12:34:56");
  // A decimal comma is accepted; 7044 lies in no band and gives an empty band.
  EXPECT_EQ(band_of_frequency_text("7,044"), "40m");
  EXPECT_EQ(band_of_frequency_text("7044"), "");

  const QsoRecord r = normalized_qso(sample());
  QsoForm form = qso_form(r);
  EXPECT_EQ(form.timeOn, "2024-05-01 12:34:56");
  EXPECT_EQ(form.frequency, "7.044");
  QsoRecord back;
  std::string problem;
  // Converting the form back with the same station callsign gives a record equal to the normalized
  // one.
  ASSERT_TRUE(qso_from_form(form, "G4XYZ", back, problem)) << problem;
  EXPECT_EQ(back, r);

  // As the operator may type it: lower case, blanks, a decimal comma.
  form.call = " dl1abc ";
  form.frequency = "14,0785";
  form.grid = "jo62QM";
  // Calls are trimmed and upper-cased, the station callsign included. In the grid, the field
  // letters go upper case and the subsquare letters lower.
  ASSERT_TRUE(qso_from_form(form, "g4xyz", back, problem)) << problem;
  EXPECT_EQ(back.call, "DL1ABC");
  EXPECT_EQ(back.frequencyMhz, 14.0785);
  EXPECT_EQ(back.grid, "JO62qm");
  EXPECT_EQ(back.stationCallsign, "G4XYZ");

  struct Bad {
    void (*change)(QsoForm&);
    const char* problem;
  };
  for (const Bad& b : {Bad{[](QsoForm& f) { f.timeOn = "yesterday"; },
                           "the time on \"yesterday\" is not YYYY-MM-DD HH:MM:SS (UTC)"},
                       Bad{[](QsoForm& f) { f.frequency = "7.o44"; }, "the frequency \"7.o44\" is not a number of MHz"},
                       Bad{[](QsoForm& f) { f.call = "nocall"; }, "\"NOCALL\" is not a callsign"}}) {
    QsoForm f = qso_form(r);
    b.change(f);
    EXPECT_FALSE(qso_from_form(f, "", back, problem));
    EXPECT_EQ(problem, b.problem);
  }
}

}  // namespace
}  // namespace quorvel

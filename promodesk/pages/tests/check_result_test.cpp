// The marketing-index check run (the result page of page 5): the sub-scores the service answers,
// the rows with each module's default application, the index and its verdict, the upload, and
// the page's buttons, against the real engine and the local services.
#include <array>
#include <optional>
#include <string>

#include "outside/services/product_service.h"
#include "outside/services/test_controls.h"
#include "promodesk/pages/check_result.h"
#include "promodesk/pages/testing/check_bed.h"

namespace promodesk {
namespace {

// The expected values follow from weights of 40, 30, 10, 10 and 10 percent, with the fraction
// dropped, not rounded. For 72, 65, 58, 80, 45 the sum is 28.8 + 19.5 + 5.8 + 8 + 4.5 = 66.6, so
// the index is 66. Dropping the fraction must act on exact tenths: 3 and 1 in the second and third
// place make 0.9 + 0.1, which plain double arithmetic puts just under 1, yet the index has to be
// 1.
TEST(CheckIndex, WholeTenthsOfTheWeightedSubScores) {
    const struct {
        int s[5];
        int index;
    } cases[] = {
        {{0, 3, 1, 0, 0}, 1},  // 0.999... in the weights' double arithmetic
        {{0, 23, 1, 0, 0}, 7},
        {{100, 100, 100, 100, 100}, 100},
        {{50, 0, 0, 0, 0}, 20},
        {{0, 0, 0, 0, 0}, 0},
        {{0, 0, 9, 0, 0}, 0},
        {{1, 0, 0, 0, 0}, 0},
        {{72, 65, 58, 80, 45}, 66},
        {{100, 0, 0, 0, 0}, 40},
        {{0, 0, 100, 100, 100}, 30},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFive_Check_DlgResult::MarketingIndex(c.s), c.index)
            << c.s[0] << "," << c.s[1] << "," << c.s[2] << "," << c.s[3] << "," << c.s[4];
}

// Each bound is tested from both sides. A verdict's upper bound belongs to the lower band, so 40,
// 70 and 90 still get the weaker text and 41, 71 and 91 the next. Grades work the other way and
// change on the multiple of 20 itself: 19 is the lowest grade, 20 already the second.
TEST(CheckIndex, VerdictsAndGradesAtTheirBounds) {
    const struct {
        int index;
        const char* verdict;
    } verdicts[] = {{0, "您的网络营销得分偏低， 请立即提升或者重新体检"},  {40, "您的网络营销得分偏低， 请立即提升或者重新体检"},
                    {41, "您的网络营销得分中等， 请立即提升或者重新体检"}, {70, "您的网络营销得分中等， 请立即提升或者重新体检"},
                    {71, "您的网络营销得分良好， 请立即提升或者重新体检"}, {90, "您的网络营销得分良好， 请立即提升或者重新体检"},
                    {91, "您的网络营销得分优秀， 请立即提升或者重新体检"}, {100, "您的网络营销得分优秀， 请立即提升或者重新体检"}};
    for (const auto& v : verdicts) EXPECT_STREQ(TFive_Check_DlgSum::Advice(v.index), v.verdict) << v.index;
    const struct {
        int score;
        const char* grade;
    } grades[] = {{0, "比较差"}, {19, "比较差"}, {20, "一般"}, {39, "一般"},  {40, "及格"},
                  {59, "及格"},  {60, "良好"},   {79, "良好"}, {80, "优秀"}, {100, "优秀"}};
    for (const auto& g : grades) EXPECT_STREQ(TCheckGradeCtrl::GradeText(g.score), g.grade) << g.score;
}

class CheckResultTest : public testing::CheckRunBed {
protected:
    using Scores = std::array<std::optional<int>, 5>;
    // Scripted replies and hit counts are both keyed by this path, so a test that scripts the
    // check's answer also counts the requests for it.
    std::string V6Path() const { return services::ProductPath("url_v6_check_db"); }
    // Uploads of a check result the service received, as their queries.
    std::vector<std::string> Uploads() {
        // The log holds the requests for other product paths too, so it is filtered by the upload
        // path; the queries keep the log's order.
        std::vector<std::string> out;
        for (const auto& e : services::ProductRequestLog(env.Server()))
            if (e.path == services::ProductPath("url_upload_checkresult")) out.push_back(e.query);
        return out;
    }
    static bool HasParam(const std::string& query, const std::string& param) {
        // Both strings are wrapped in separators so that only a whole parameter matches, also at
        // either end of the query: score=66 is not found in score=660.
        return ("&" + query + "&").find("&" + param + "&") != std::string::npos;
    }
};

TEST_F(CheckResultTest, AFullReplyShowsFiveRowsTheIndexAndUploadsIt) {
    OpenMain();
    TFive_Check_DlgResult& page = StartFromSummary();
    EXPECT_TRUE(page.IsWindowVisible());
    // These checks look at the page between the start and the answer, so they must come before the
    // wait for the end of the run.
    EXPECT_EQ(page.CheckState(), TFive_Check_DlgResult::STATE_RUNNING);
    EXPECT_TRUE(page.MainButtonCancels());
    EXPECT_TRUE(page.Progress().IsVisible());
    EXPECT_FALSE(page.ResultLine().Part(1).IsVisible());
    const std::string suffix = "?sid=" + session->Session();
    // Guards the next line: with a URL shorter than the suffix the subtraction would wrap around
    // and substr would throw.
    ASSERT_GE(page.LastUrl().size(), suffix.size());
    EXPECT_EQ(page.LastUrl().substr(page.LastUrl().size() - suffix.size()), suffix);

    ASSERT_TRUE(Finished(page));
    const int scores[] = {72, 65, 58, 80, 45};
    const char* const names[] = {"搜索推广", "商贸助手", "微博营销", "新闻发布", ""};
    const char* const grades[] = {"良好", "良好", "及格", "优秀", "及格"};
    // Asserted, not just expected, because the loop below indexes five rows.
    ASSERT_EQ(page.Rows().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        TCheckGradeCtrl& row = *page.Rows()[i];
        EXPECT_EQ(row.Record().index, i);
        EXPECT_EQ(row.Record().score, scores[i]);
        // Rows are 82 high and start at 104, so row 1 spans 186 to 268.
        EXPECT_EQ(row.GetRect(), CRect(0, 104 + 82 * i, 580, 186 + 82 * i));
        // Module 4 has no default application: its row stands without name and icon.
        EXPECT_EQ(row.Record().appid, i < 4 ? 101 + i : 0);
        EXPECT_EQ(row.AppName(), names[i]);
        EXPECT_EQ(row.IconPath(), i < 4 ? env.Folder().File("icons") + "/app_icon_" + std::to_string(101 + i) + ".png" : "");
        // The bar stands at the score itself, while its text gives only the grade of that score:
        // 72 shows as position 72 with the text for 60 to 79.
        EXPECT_EQ(row.Grade().GetPos(), scores[i]);
        CString unit;
        row.Grade().DescPart().GetText(unit);
        EXPECT_STREQ(unit.GetString(), grades[i]);
        // The button's rectangle is in the same coordinates as the row's, starting 10 below the
        // row's top; its right edge, 611, lies beyond the row's own 580.
        EXPECT_EQ(row.RaiseButton().GetRect(), CRect(533, 114 + 82 * i, 611, 140 + 82 * i));
    }
    EXPECT_EQ(page.Progress().GetPos(), 100);
    EXPECT_FALSE(page.MainButtonCancels());
    EXPECT_TRUE(page.ResultLine().Part(1).IsVisible());
    EXPECT_FALSE(page.Waiting().AnmPart().IsVisible());
    EXPECT_EQ(page.ResultValue(), "66");
    EXPECT_EQ(page.ResultVerdict(), "您的网络营销得分中等， 请立即提升或者重新体检");
    CString first;
    page.ResultLine().Part(1).GetText(first);
    EXPECT_STREQ(first.GetString(), "网络营销指数检测完成, 综合得分是");

    // The service keeps the index as the marketing check's score; its answer (event 24) makes
    // the summary ask again.
    ASSERT_TRUE(PumpUntil([&] { return Summary().ScoreValue() == "66分"; }));
    // Read only after the summary has shown the new score, which proves that the upload has
    // arrived at the service and been stored.
    const auto uploads = Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(HasParam(uploads[0], "func=1")) << uploads[0];
    EXPECT_TRUE(HasParam(uploads[0], "score=66")) << uploads[0];
    EXPECT_EQ(env.Controls().Hits(V6Path()), 1);

    Click(page, page.BackButton());
    EXPECT_FALSE(page.IsWindowVisible());
    EXPECT_TRUE(Summary().IsWindowVisible());
}

// A sub-score that is missing gets no row and adds nothing to the index. One outside 0 to 100
// keeps its row but counts as 0 and is not clamped: 60, 60, 60, 101 gives 24 + 18 + 6 = 48, where
// a clamped 100 would give 58.
TEST_F(CheckResultTest, PartialAndOutOfRangeSubScores) {
    const struct {
        Scores scores;
        std::vector<std::pair<int, int>> rows;  // (module, counted score)
        const char* index;
        const char* verdict;
        const char* lastGrade;
    } cases[] = {
        {{50, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {{0, 50}}, "20", "您的网络营销得分偏低， 请立即提升或者重新体检", "及格"},
        {{60, 60, 60, 101, std::nullopt}, {{0, 60}, {1, 60}, {2, 60}, {3, 0}}, "48", "您的网络营销得分中等， 请立即提升或者重新体检", "比较差"},
        {{std::nullopt, -1, 100, std::nullopt, 100}, {{1, 0}, {2, 100}, {4, 100}}, "20", "您的网络营销得分偏低， 请立即提升或者重新体检", "优秀"},
        {{100, 100, 100, 100, 100}, {{0, 100}, {1, 100}, {2, 100}, {3, 100}, {4, 100}}, "100", "您的网络营销得分优秀， 请立即提升或者重新体检", "优秀"},
        {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {}, "0", "您的网络营销得分偏低， 请立即提升或者重新体检", nullptr},
    };
    OpenMain();
    TFive_Check_DlgResult* page = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Set before the click, since the click sends the request that these sub-scores answer.
        services::SetCheckSubScores(env.Server(), user, c.scores);
        // The page is made by the first start from the summary; later cases restart the same page
        // with its main button, which starts a check when none is running.
        if (!page)
            page = &StartFromSummary();
        else
            Click(*page, page->MainButton());
        // Shows that the click began a new run, so the checks below are not met by what the
        // previous case left on the page.
        ASSERT_EQ(page->CheckState(), TFive_Check_DlgResult::STATE_RUNNING);
        ASSERT_TRUE(Finished(*page));
        ASSERT_EQ(page->Rows().size(), c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const TCheckGradeCtrl& row = *page->Rows()[i];
            EXPECT_EQ(row.Record().index, c.rows[i].first) << i;
            EXPECT_EQ(row.Record().score, c.rows[i].second) << i;
            EXPECT_EQ(row.GetRect().top, 104 + 82 * static_cast<int>(i)) << "rows follow each other";
        }
        // The case without rows has no last grade, and back() on an empty vector is undefined.
        if (c.lastGrade) {
            EXPECT_STREQ(TCheckGradeCtrl::GradeText(page->Rows().back()->Record().score), c.lastGrade);
        }
        EXPECT_EQ(page->Progress().GetPos(), 100);
        EXPECT_EQ(page->ResultValue(), c.index);
        EXPECT_EQ(page->ResultVerdict(), c.verdict);
        // Every case uploads its index, even the one without rows, which uploads 0. Neighbouring
        // cases have different indexes (20, 48, 20, 100, 0), so this wait cannot be met by the
        // score of the case before.
        ASSERT_TRUE(PumpUntil([&] { return Summary().ScoreValue() == std::string(c.index) + "分"; }));
    }
}

// An answer with status 200 that cannot be read fails at once, after one request. Status 500 is
// asked for a second time, and its body is not used although it holds a valid sub-score.
TEST_F(CheckResultTest, AFailedOrUnreadableReplyShowsTheFailureLineAndUploadsNothing) {
    const struct {
        int status;
        const char* body;
        int hits;  // one retry of a failed download
    } cases[] = {{200, "<html><body>维护中", 1}, {200, "-1", 1}, {200, "", 1}, {500, "<lmr><T1>90</T1></lmr>", 2}};
    OpenMain();
    TFive_Check_DlgResult* page = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.body) + " " + std::to_string(c.status));
        // Has to precede the new script: the hits are compared for each case alone, so the count
        // must start again from zero.
        env.Controls().Clear(V6Path());
        env.Controls().Script(V6Path(), services::ScriptedReply::Of(c.status, c.body));
        if (!page)
            page = &StartFromSummary();
        else
            Click(*page, page->MainButton());
        ASSERT_TRUE(Finished(*page));
        EXPECT_EQ(env.Controls().Hits(V6Path()), c.hits);
        EXPECT_TRUE(page->Rows().empty());
        EXPECT_EQ(page->ResultValue(), "网络故障, 请稍后在检测");
        EXPECT_EQ(page->ResultVerdict(), "");
        EXPECT_FALSE(page->MainButtonCancels());
        EXPECT_FALSE(page->Pending());
    }
    EXPECT_TRUE(Uploads().empty());
}

TEST_F(CheckResultTest, ACancelDropsTheRequestAndNoResultFollows) {
    // This reply would give 36 + 27 = 63, which differs from the 66 of the normal sub-scores, so a
    // late use of it could not be mistaken for the second run's result.
    services::ScriptedReply slow = services::ScriptedReply::Of(200, "<lmr><T1>90</T1><T2>90</T2></lmr>");
    slow.delayBeforeHeadersMs = 600;
    // The script serves one request only; the check started again further down gets the service's
    // normal answer.
    env.Controls().Script(V6Path(), slow, 1);
    OpenMain();
    TFive_Check_DlgResult& page = StartFromSummary();
    ASSERT_TRUE(page.Pending());
    // The request reached the service, which holds its answer a while.
    ASSERT_TRUE(PumpUntil([&] { return env.Controls().Hits(V6Path()) == 1; }));
    Click(page, page.MainButton());
    EXPECT_EQ(page.CheckState(), TFive_Check_DlgResult::STATE_IDLE);
    EXPECT_FALSE(page.Pending());
    EXPECT_EQ(page.ResultValue(), "您已取消网络营销体检");
    EXPECT_EQ(page.ResultVerdict(), "");
    EXPECT_EQ(page.Progress().GetPos(), 100);
    // The service answers the dropped request; nothing of it reaches the page.
    PumpUntil([] { return false; }, 900);
    EXPECT_TRUE(page.Rows().empty());
    EXPECT_EQ(page.ResultValue(), "您已取消网络营销体检");
    EXPECT_TRUE(Uploads().empty());

    // The main button checks again: a new request, whose answer counts.
    Click(page, page.MainButton());
    EXPECT_EQ(page.CheckState(), TFive_Check_DlgResult::STATE_RUNNING);
    ASSERT_TRUE(Finished(page));
    EXPECT_EQ(page.Rows().size(), 5u);
    EXPECT_EQ(page.ResultValue(), "66");
}

TEST_F(CheckResultTest, ASecondStartRemovesTheRowsOfTheFirst) {
    OpenMain();
    TFive_Check_DlgResult& page = StartFromSummary();
    ASSERT_TRUE(Finished(page));
    ASSERT_EQ(page.Rows().size(), 5u);
    services::SetCheckSubScores(env.Server(), user, {std::nullopt, 30, std::nullopt, std::nullopt, std::nullopt});
    Click(page, page.MainButton());
    EXPECT_TRUE(page.Rows().empty()) << "removed at the start";
    EXPECT_FALSE(page.ResultLine().Part(1).IsVisible());
    EXPECT_TRUE(page.MainButtonCancels());
    EXPECT_EQ(page.Progress().GetPos(), 0);
    ASSERT_TRUE(Finished(page));
    ASSERT_EQ(page.Rows().size(), 1u);
    EXPECT_EQ(page.Rows()[0]->Record().index, 1);
    // Rows are placed by their order on the page, not by module, so module 1 alone takes the first
    // place.
    EXPECT_EQ(page.Rows()[0]->GetRect().top, 104);
    // 30 at 30 percent is 9; the other four modules sent nothing.
    EXPECT_EQ(page.ResultValue(), "9");

    // Back and again to the page: it is shown as it was, no new check.
    Click(page, page.BackButton());
    Click(Summary(), Summary().CheckButton());
    EXPECT_EQ(&page, Panel().ResultPage());
    EXPECT_EQ(page.CheckState(), TFive_Check_DlgResult::STATE_IDLE);
    // One request for each of the two runs; showing the page again added none.
    EXPECT_EQ(env.Controls().Hits(V6Path()), 2);
}

TEST_F(CheckResultTest, ARowsRaiseButtonShowsItsModulesPage) {
    OpenMain();
    TFive_Check_DlgResult& page = StartFromSummary();
    ASSERT_TRUE(Finished(page));
    ASSERT_EQ(page.Rows().size(), 5u);
    // Row, module and page numbers agree here because all five sub-scores are present. Page 5 is
    // shown again each time, since the previous press has left it.
    for (int row : {1, 3, 0, 4, 2}) {
        main->ShowPage(5);
        Click(page, page.Rows()[row]->RaiseButton());
        EXPECT_EQ(main->CurrentPage(), row);
        EXPECT_FALSE(Panel().IsWindowVisible()) << row;
    }
}

TEST_F(CheckResultTest, APageDestroyedWithARequestOutStopsIt) {
    services::ScriptedReply slow = services::ScriptedReply::Of(200, "<lmr><T1>90</T1></lmr>");
    slow.delayBeforeHeadersMs = 500;
    env.Controls().Script(V6Path(), slow, 1);
    OpenMain();
    TFive_Check_DlgResult& page = StartFromSummary();
    ASSERT_TRUE(page.Pending());
    ASSERT_TRUE(PumpUntil([&] { return env.Controls().Hits(V6Path()) == 1; }));
    // From the reset on, the page reference is dangling and must not be used. What can still be
    // checked is the service's log: a reply handled after the page's end would show there as an
    // upload.
    main->DestroyWindow();
    main.reset();
    // Pumps past the 500 ms delay, so that the held reply comes due while the test is still
    // running.
    PumpUntil([] { return false; }, 800);
    EXPECT_TRUE(Uploads().empty());
}

}  // namespace
}  // namespace promodesk

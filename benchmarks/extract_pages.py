#!/usr/bin/python3
# Writes the page set of the story extraction benchmark: news and blog pages
# laid out as real sites lay them out (themes, grids, tables, forms, wrappers
# named after sidebars and modals), each beside the story text it holds.
# Usage: extract_pages.py DIR; writes DIR/NAME.html and DIR/NAME.txt.
import html
import os
import sys

STORIES = [
    ("Harbour wall repairs to start in spring", [
        "Work to repair the storm-damaged harbour wall at Port Seton will start in April, the council said on Monday, after engineers found that the winter gales had washed out more of the old rubble core than a first survey showed.",
        "The eastern arm of the wall, built in 1880 to shelter the fishing fleet, lost a stretch of its parapet and several hundred tonnes of stone in the storms of November and January, and has been fenced off from walkers since.",
        "Divers who inspected the foundations in February found voids under the wall large enough to crawl into, and the repair, first costed at four hundred thousand pounds, is now expected to cost nearly twice that.",
        "The council's harbour master, Fiona Bain, said the harbour would stay open to boats throughout the work, although moorings on the eastern side will be moved for the summer while the contractors' barge is in place.",
        "Creel fishermen who land their catch at the harbour said they were relieved that the work was going ahead at last. \"Another winter like the last one and there would be nothing left to mend,\" said skipper Andy Lowrie.",
        "The repaired wall will keep its old face of dressed stone, which is listed, but its core will be filled with concrete and anchored to the rock beneath, to last, the engineers say, for another hundred years.",
    ]),
    ("School bus route saved after parents' campaign", [
        "A bus that carries forty children from the hill farms above Llanwrtyd to the high school in Builth will keep running next year, after parents raised a petition of more than two thousand names against plans to withdraw it.",
        "The county council had proposed to replace the route with a taxi pick-up at the main road, a walk of up to three miles for some pupils, to save sixty thousand pounds a year from its school transport budget.",
        "At a meeting of the cabinet on Thursday, members agreed that the walk was not safe in winter, on lanes without pavements or lighting, and that the saving would be found elsewhere in the budget instead.",
        "Parent Gwen Pryce, who started the petition, said families had been worried since the plan was announced in October. \"Some of these children leave home at seven in the dark as it is. Asking them to walk to the road first was never going to work.\"",
        "The council's cabinet member for education said the authority would look again at every rural route in the spring, but promised that no child would be asked to walk further than the legal limit to catch a bus.",
        "The route will be put out to tender again in the summer, with a new contract to start in September for three years.",
    ]),
    ("Orchard group plants a hundred old apple trees", [
        "Volunteers from the Teme Valley Orchard Group planted a hundred apple trees on Saturday on a field at the edge of Tenbury, each of them grafted from an old variety that was once grown on the farms of the valley and is now almost lost.",
        "The group spent three winters searching old orchards and farm gardens for the varieties, many of which survive as a single ancient tree, and took cuttings from them to graft on to new rootstock at a nursery near Ludlow.",
        "Among them are the Tenbury Pippin, last sold by a local nursery in the 1930s, the Kidderminster Reinette and a cider apple known only as Black Dick, found growing in a hedge behind a pub at Eastham.",
        "The group's chairman, Martin Greaves, said the new orchard would be a living library. \"Every one of these trees is a piece of the valley's history. If the old tree falls down, we will still have it here.\"",
        "The field was given to the group on a long lease by the town council, and local schools will help to look after the trees and pick the fruit when they start to crop in four or five years.",
        "An open day will be held at the orchard in May, when the trees are in blossom, and anyone who knows of an old apple tree in the district is asked to get in touch with the group.",
    ]),
    ("Night train to return to the Far North Line", [
        "A sleeper service between Inverness and Thurso will run on Friday and Sunday nights from the summer, the first overnight train on the Far North Line for more than forty years, the operator confirmed on Wednesday.",
        "The trains will use two refurbished carriages with sleeping berths and a lounge car, and will stop at eleven stations on the way, including Lairg, Helmsdale and Georgemas Junction, where passengers can change for Wick.",
        "The service is being paid for in its first two years by a grant from the regional transport partnership, which hopes that it will bring walkers and cyclists to the north coast and help people who work away to get home at weekends.",
        "Campaigners who have called for the train for more than a decade welcomed the news. \"It sounds like a small thing, two trains a week, but up here it changes what people can do,\" said Morag Sutherland of the Friends of the Far North Line.",
        "Tickets will go on sale in April. A berth will cost from forty pounds one way, and seats in the lounge car will be sold for less to travellers who do not want to sleep.",
        "The operator said it would publish figures on the number of passengers after the first year, and that the service could run more often if the trains were well used.",
    ]),
    ("Village shop bought by its customers", [
        "The last shop in the village of Ashby Magna has been bought by the people who use it, after more than three hundred residents put money into a community share offer that closed on Sunday with sixty-two thousand pounds raised.",
        "The shop, which also holds the village post office, was put up for sale in the autumn when its owners, Ray and Sheila Booth, decided to retire after twenty-six years behind the counter.",
        "With no buyer in sight by Christmas, a group of residents set up a community benefit society to buy the building and the business, and offered shares at a minimum of fifty pounds each, with a vote for every member.",
        "The society's chair, Helen Ward, said the response had amazed the committee. \"We needed forty thousand. People have given what they could, from pensioners putting in fifty pounds to families putting in a thousand.\"",
        "The shop will be run by a paid manager with a rota of volunteers, and the society plans to add a small cafe in the back room, where the Booths used to keep their stock.",
        "The Booths will stay on for a month to help the new manager settle in. \"We are glad it is staying open,\" said Mrs Booth. \"It has been our life, and it is the village's too.\"",
    ]),
    ("Flood scheme finished a year early", [
        "A flood defence scheme protecting more than four hundred homes in the lower town of Hebble Bridge has been finished a year ahead of time, the Environment Agency said, in time for the wettest months of the winter.",
        "The scheme includes a new flood wall along the river, two storage basins on the hillside above the town that hold back water in heavy rain, and a pumping station to clear water from the streets behind the wall.",
        "Homes and shops in the lower town were flooded three times in ten years, most recently on Boxing Day 2022, when the river rose more than a metre above its banks in a few hours and the high street was under water.",
        "The agency's project manager, Sam Okafor, said a dry summer had let the contractors work on the river bed for longer than planned. \"We had the weather on our side for once, and the team made the most of it.\"",
        "Traders in the lower town said the scheme had already made a difference to the cost of insurance, and that some who left after the last flood had talked about coming back to the high street.",
        "The footpath along the top of the new wall will open to the public in the spring, once the grass on the banks has grown in.",
    ]),
]

SIDEBAR = ("<h3>Most read</h3><ul><li><a href='/a'>Bypass consultation to close on Friday</a></li>"
           "<li><a href='/b'>New owners for the old mill</a></li><li><a href='/c'>Carnival queen crowned</a></li>"
           "<li><a href='/d'>Rugby club wins the cup again</a></li></ul>"
           "<h3>About us</h3><p>We are an independent local news site run by a small team of reporters and volunteers. Support our journalism from three pounds a month, and help keep local news free for everyone.</p>")
COMMENTS = ("<h3>4 comments</h3>"
            "<div class='comment'><p class='who'>Bob Hartley</p><p>I remember when this was first talked about, years ago now. Glad somebody finally did something about it instead of another committee meeting.</p></div>"
            "<div class='comment'><p class='who'>Anne</p><p>Typical of the council to take so long over it, but better late than never I suppose. Who is paying for it in the end, though, that is what I would like to know.</p></div>")
FOOTER = "Copyright 2027. All rights reserved. Privacy policy, cookie policy, terms of use, contact the newsroom, advertise, jobs with us."
MENU = "<ul><li><a href='/'>Home</a></li><li><a href='/news'>News</a></li><li><a href='/sport'>Sport</a></li><li><a href='/whats-on'>What's on</a></li><li><a href='/contact'>Contact</a></li></ul>"
COOKIE = "<p>We use cookies to make this site work and to measure how it is used. You can accept them all or choose which ones we may set.</p><button>Accept all</button>"
BYLINE = "<p class='byline'>By Staff Reporter, 3 January 2027</p>"


def paragraphs(paras, tag="p"):
    return "".join("<%s>%s</%s>\n" % (tag, html.escape(p, quote=False), tag) for p in paras)


def page(title, head_extra, body_attrs, body):
    return ("<!DOCTYPE html>\n<html lang='en'>\n<head>\n<meta charset='utf-8'>\n<title>%s</title>\n%s</head>\n"
            "<body%s>\n%s\n</body>\n</html>\n" % (html.escape(title), head_extra, body_attrs, body))


def wp_generatepress(t, ps):
    return page(t, "", " class='post-template-default single single-post right-sidebar nav-float-right separate-containers'",
                "<header class='site-header'><nav class='main-navigation'>%s</nav></header>"
                "<div class='site grid-container' id='page'><div class='site-content' id='content'><div class='content-area' id='primary'><main class='site-main'>"
                "<article class='post type-post hentry'><div class='inside-article'><header class='entry-header'><h1 class='entry-title'>%s</h1></header>"
                "<div class='entry-content' itemprop='text'>%s</div></div></article><div class='comments-area'>%s</div></main></div>"
                "<div class='widget-area sidebar is-right-sidebar' id='right-sidebar'>%s</div></div></div><div class='site-footer'>%s</div>"
                % (MENU, t, paragraphs(ps), COMMENTS, SIDEBAR, FOOTER))


def wp_astra(t, ps):
    return page(t, "", " class='single ast-right-sidebar ast-separate-container has-sidebar'",
                "<div id='page' class='hfeed site'><header class='site-header'>%s</header><div id='content' class='site-content'><div class='ast-container'>"
                "<div id='primary' class='content-area primary'><main id='main' class='site-main'><article class='post ast-article-single'>"
                "<div class='ast-post-format- single-layout-1'><header class='entry-header'><h1 class='entry-title'>%s</h1></header>"
                "<div class='entry-content clear'>%s</div></div></article></main></div><div class='widget-area secondary' id='secondary'><div class='sidebar-main'>%s</div></div></div></div>"
                "<footer class='site-footer'>%s</footer></div>" % (MENU, t, paragraphs(ps), SIDEBAR, FOOTER))


def kubrick(t, ps):
    return page(t, "", "", "<div id='page'><div id='header'><h1>Parish Pump</h1></div><div id='content' class='narrowcolumn'>"
                "<div class='post' id='post-1'><h2>%s</h2><small>January 3rd, 2027</small><div class='entry'>%s</div>"
                "<p class='postmetadata'>Posted in <a href='/c'>News</a> | <a href='#comments'>2 Comments</a></p></div>"
                "<div id='commentlist'>%s</div></div><div id='sidebar'>%s</div><div id='footer'>%s</div></div>"
                % (t, paragraphs(ps), COMMENTS, SIDEBAR, FOOTER))


def blogger(t, ps):
    return page(t, "", " class='variant-indie'", "<div class='content'><div class='content-outer'><div class='main-inner'><div class='columns fauxcolumns'>"
                "<div class='column-center-inner'><div class='blog-posts hfeed'><div class='post hentry'><h3 class='post-title entry-title'>%s</h3>"
                "<div class='post-header'></div><div class='post-body entry-content' id='post-body-1'>%s</div>"
                "<div class='post-footer'><div class='post-share-buttons'><a href='#'>Email This</a> <a href='#'>BlogThis!</a> <a href='#'>Share to X</a></div></div></div></div>"
                "<div class='comments' id='comments'>%s</div></div><div class='column-right-inner'><div class='sidebar section'>%s</div></div></div></div></div></div>"
                % (t, "<br /><br />\n".join(html.escape(p, quote=False) for p in ps), COMMENTS, SIDEBAR))


def ghost(t, ps):
    return page(t, "", " class='post-template tag-news'", "<div class='viewport'><header id='gh-head' class='gh-head has-cta'>%s</header>"
                "<main id='site-main' class='site-main'><article class='article post'><header class='article-header gh-canvas'><h1 class='article-title'>%s</h1>"
                "<p class='article-excerpt'>A short summary of the story for the front page.</p></header>"
                "<section class='gh-content gh-canvas'>%s</section></article><section class='article-comments gh-canvas'>%s</section>"
                "<aside class='read-more-wrap'><div class='read-more inner'>%s</div></aside></main><footer class='site-footer outer'>%s</footer></div>"
                % (MENU, t, paragraphs(ps), COMMENTS, SIDEBAR, FOOTER))


def drupal(t, ps):
    return page(t, "", " class='path-node page-node-type-article has-sidebar-second'", "<div class='dialog-off-canvas-main-canvas' data-off-canvas-main-canvas>"
                "<div class='layout-container'><header role='banner'>%s</header><main role='main'><div class='layout-content'>"
                "<div class='region region-content'><article role='article' class='node node--type-article node--view-mode-full'><h1><span>%s</span></h1>"
                "<div class='node__content'><div class='clearfix text-formatted field field--name-body field--type-text-with-summary field__item'>%s</div></div></article></div></div>"
                "<aside class='layout-sidebar-second' role='complementary'>%s</aside></main><footer role='contentinfo'>%s</footer></div></div>"
                % (MENU, t, paragraphs(ps), SIDEBAR, FOOTER))


def schema_news(t, ps):
    return page(t, "", " class='article-page nav-open'", "<div class='wrapper'><div class='masthead'>%s</div><div class='story' itemscope itemtype='http://schema.org/NewsArticle'>"
                "<h1 itemprop='headline'>%s</h1><div class='byline'>By <span itemprop='author'>Lucy Marsh</span></div>"
                "<div itemprop='articleBody'>%s</div></div><div class='related'>%s</div><div class='footer'>%s</div></div>"
                % (MENU, t, paragraphs(ps), SIDEBAR, FOOTER))


def tables(t, ps):
    return ("<HTML><HEAD><TITLE>%s</TITLE></HEAD><BODY BGCOLOR='#FFFFFF'><TABLE WIDTH='100%%'><TR><TD COLSPAN=2>%s</TD></TR>"
            "<TR><TD WIDTH='160' VALIGN='top'>%s</TD><TD VALIGN='top'><FONT FACE='Arial'><B>%s</B><BR><BR>%s</FONT></TD></TR>"
            "<TR><TD COLSPAN=2><FONT SIZE=1>%s</FONT></TD></TR></TABLE></BODY></HTML>\n"
            % (html.escape(t), MENU, SIDEBAR, html.escape(t), "".join("<P>%s\n" % html.escape(p, quote=False) for p in ps), FOOTER))


def aspnet(t, ps):
    return page(t, "", " id='ctl00_body'", "<form method='post' action='./story.aspx?id=1' id='aspnetForm'><div class='aspNetHidden'><input type='hidden' name='__VIEWSTATE' value='x'></div>"
                "<div id='nav-container' class='nav-push'><div class='topmenu'>%s</div><div id='ctl00_main' class='col-wide'><h1>%s</h1>"
                "<div id='ctl00_storytext' class='storytext'>%s</div></div><div class='col-narrow'>%s</div><div class='footer'>%s</div></div></form>"
                % (MENU, t, paragraphs(ps), SIDEBAR, FOOTER))


def bootstrap_modal(t, ps):
    return page(t, "", " class='modal-open'", "<div id='modal-root' class='modal-wrapper'><div class='ad-portal'><nav class='navbar navbar-expand-lg'>%s</nav>"
                "<div class='container'><div class='row'><div class='col-md-8'><h1>%s</h1><div class='article-text'>%s</div></div>"
                "<div class='col-md-4'>%s</div></div></div><div class='container footer-wrap'>%s</div></div>"
                "<div class='modal fade' id='cookieModal'><div class='modal-dialog'><div class='modal-content'>%s</div></div></div></div>"
                % (MENU, t, paragraphs(ps), SIDEBAR, FOOTER, COOKIE))


def elementor(t, ps):
    return page(t, "", " class='single elementor-default elementor-kit-5'", "<div data-elementor-type='header' class='elementor elementor-location-header'>%s</div>"
                "<div data-elementor-type='single-post' class='elementor elementor-location-single post type-post'><section class='elementor-section elementor-top-section'>"
                "<div class='elementor-container'><div class='elementor-column elementor-col-66'><div class='elementor-widget-wrap'>"
                "<div class='elementor-element elementor-widget elementor-widget-theme-post-title'><div class='elementor-widget-container'><h1 class='elementor-heading-title'>%s</h1></div></div>"
                "<div class='elementor-element elementor-widget elementor-widget-theme-post-content'><div class='elementor-widget-container'>%s</div></div></div></div>"
                "<div class='elementor-column elementor-col-33'><div class='elementor-widget-wrap'><div class='elementor-widget elementor-widget-sidebar'><div class='elementor-widget-container'>%s</div></div></div></div></div></section></div>"
                "<footer class='elementor-location-footer'>%s</footer>" % (MENU, t, paragraphs(ps), SIDEBAR, FOOTER))


def substack(t, ps):
    return page(t, "", "", "<div id='main'><div class='main-menu'>%s</div><div class='single-post-container'><div class='container'><div class='single-post'>"
                "<article class='typography newsletter-post post'><div class='post-header'><h1 class='post-title'>%s</h1><h3 class='subtitle'>Notes from the parish, week one</h3></div>"
                "<div class='available-content'><div class='body markup' dir='auto'>%s</div></div></article>"
                "<div class='subscribe-footer'><p>Subscribe to get the next letter in your inbox every Friday morning, free, with no adverts and no tracking.</p></div></div></div></div>"
                "<div class='comments-page'>%s</div></div>" % (MENU, t, paragraphs(ps), COMMENTS))


def squarespace(t, ps):
    return page(t, "", " class='collection-type-blog view-item has-nav-left'", "<div class='Site' data-nc-base='header'><header class='Header'>%s</header>"
                "<div class='Site-inner Site-inner--index'><div class='Content-outer'><main class='Index'><article class='BlogItem hentry'><h1 class='BlogItem-title'>%s</h1>"
                "<div class='sqs-layout sqs-grid-12 columns-12'><div class='row sqs-row'><div class='col sqs-col-12 span-12'><div class='sqs-block html-block sqs-block-html'><div class='sqs-block-content'>%s</div></div></div></div></div>"
                "</article></main></div></div><footer class='Footer'>%s</footer></div>" % (MENU, t, paragraphs(ps), FOOTER))


def bare(t, ps):
    return "<html><head><title>%s</title></head><body><h1>%s</h1>\n%s<hr><p><a href='/'>Back to the index</a></p></body></html>\n" % (
        html.escape(t), html.escape(t), paragraphs(ps))


def text_blocks(t, ps):
    return page(t, "", "", "<div id='orb-banner'>%s</div><div id='main-content'><article><header><h1 id='main-heading'>%s</h1></header>"
                "%s<section data-component='links-block'><h2>Related topics</h2><ul><li><a href='/t/a'>Transport</a></li><li><a href='/t/b'>Local councils</a></li></ul></section></article></div>"
                "<div id='orb-footer'>%s</div>" % (MENU, t, "".join("<div data-component='text-block'><p>%s</p></div>" % html.escape(p, quote=False) for p in ps), FOOTER))


def inline_ads(t, ps):
    parts = []
    for i, p in enumerate(ps):
        parts.append("<p>%s</p>" % html.escape(p, quote=False))
        if i in (1, 3):
            parts.append("<aside class='ad-slot ad-slot--inline'><p class='ad-slot__label'>Advertisement</p></aside>"
                         "<div class='rich-link'><a href='/x'>Read more: Council tax to rise by five per cent in April</a></div>")
    return page(t, "", " class='has-page-skin'", "<div class='l-side-margins'><header>%s</header><main><div class='content__article-body from-content-api js-article__body'>"
                "<h1>%s</h1>%s</div><div class='submeta'>%s</div></main><footer>%s</footer></div>" % (MENU, t, "".join(parts), SIDEBAR, FOOTER))


def headings_lists(t, ps):
    body = ("<p>%s</p><p>%s</p><h2>What happens next</h2><p>%s</p><ul><li>%s</li><li>%s</li></ul><p>%s</p>"
            % tuple(html.escape(p, quote=False) for p in ps))
    return page(t, "", "", "<div class='site-wrap with-sidebar'><div class='topnav'>%s</div><div class='main-col'><article><h1>%s</h1>%s</article></div>"
                "<div class='sidebar'>%s</div><div class='footer'>%s</div></div>" % (MENU, t, body, SIDEBAR, FOOTER))


def linked(t, ps):
    out = []
    for p in ps:
        w = p.split(" ")
        w[3] = "<a href='/w/%s'>%s</a>" % (w[3], w[3])
        w[8] = "<a href='/w/%s'>%s %s</a>" % (w[8], w[8], w[9])
        del w[9]
        out.append("<p>%s</p>" % " ".join(w))
    return page(t, "", " class='mediawiki skin-vector'", "<div id='mw-page-base'></div><div id='content' class='mw-body' role='main'><h1 id='firstHeading'>%s</h1>"
                "<div id='bodyContent' class='vector-body'><div id='mw-content-text' class='mw-body-content'><div class='mw-parser-output'>%s</div></div></div></div>"
                "<div id='mw-navigation'><div id='mw-panel'>%s</div></div><div id='footer' role='contentinfo'>%s</div>" % (t, "".join(out), SIDEBAR, FOOTER))


def pullquote(t, ps):
    body = "".join("<p>%s</p>" % html.escape(p, quote=False) for p in ps[:3])
    body += "<blockquote class='pullquote'>%s</blockquote>" % html.escape(ps[3][:60], quote=False)
    body += "".join("<p>%s</p>" % html.escape(p, quote=False) for p in ps[3:])
    return page(t, "", " class='single-post'", "<div id='wrapper' class='sidebar-right'><div id='header'>%s</div><div id='container'><div id='content'>"
                "<div class='hentry post'><h1 class='entry-title'>%s</h1><div class='entry-content'>%s</div><div class='sharedaddy sd-sharing-enabled'><h3>Share this:</h3><ul><li><a href='#'>Facebook</a></li><li><a href='#'>Email</a></li></ul></div></div>"
                "<div id='comments'>%s</div></div></div><div id='primary' class='widget-area'>%s</div><div id='footer'>%s</div></div>"
                % (MENU, t, body, COMMENTS, SIDEBAR, FOOTER))


def unclosed(t, ps):
    return ("<html><head><title>%s</title></head><body bgcolor=white><center><font size=5>%s</font></center>%s<br>"
            "<div class=main>%s</div><p>%s</body></html>\n"
            % (html.escape(t), html.escape(t), MENU, "".join("<p>%s\n" % html.escape(p, quote=False) for p in ps), FOOTER))


def amp(t, ps):
    return page(t, "<style amp-custom>body{margin:0}</style>", "", "<header class='amp-header'>%s</header><amp-sidebar id='sidebar' layout='nodisplay'>%s</amp-sidebar>"
                "<main><article class='amp-article'><h1>%s</h1><amp-ad width=300 height=250 type='doubleclick' data-slot='/1/a'></amp-ad>"
                "<div class='amp-article-body'>%s</div></article></main><footer>%s</footer>" % (MENU, MENU, t, paragraphs(ps), FOOTER))


def main_tag_shell(t, ps):
    return page(t, "", " class='layout-default has-modal'", "<div class='app' id='app'><div class='modal-backdrop-host'><header class='topbar'>%s</header>"
                "<div class='grid'><main><h1>%s</h1>%s%s</main><aside class='rail'>%s</aside></div><footer>%s</footer></div></div>"
                % (MENU, t, BYLINE, paragraphs(ps), SIDEBAR, FOOTER))


def divs_only(t, ps):
    return page(t, "", "", "<div class='hdr'>%s</div><div class='cols'><div class='left'>%s</div><div class='centre'><div class='title'>%s</div>%s</div></div><div class='ftr'>%s</div>"
                % (MENU, SIDEBAR, t, "".join("<div class='para'>%s</div>" % html.escape(p, quote=False) for p in ps), FOOTER))


def sidebar_left_wrapper(t, ps):
    return page(t, "", " class='page sidebar-left'", "<div id='sidebar-wrapper' class='sidebar-wrapper toggled'><div id='sidebar'>%s</div>"
                "<div id='page-content-wrapper'><div class='container-fluid'><h1>%s</h1><div class='text'>%s</div></div></div></div><div class='foot'>%s</div>"
                % (SIDEBAR, t, paragraphs(ps), FOOTER))


LAYOUTS = [wp_generatepress, wp_astra, kubrick, blogger, ghost, drupal, schema_news, tables,
           aspnet, bootstrap_modal, elementor, substack, squarespace, bare, text_blocks, inline_ads,
           headings_lists, linked, pullquote, unclosed, amp, main_tag_shell, divs_only, sidebar_left_wrapper]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for i, layout in enumerate(LAYOUTS):
        title, ps = STORIES[i % len(STORIES)]
        name = "%02d-%s" % (i + 1, layout.__name__.replace("_", "-"))
        with open(os.path.join(out, name + ".html"), "w") as f:
            f.write(layout(title, ps))
        with open(os.path.join(out, name + ".txt"), "w") as f:
            f.write("\n\n".join(ps) + "\n")


main()

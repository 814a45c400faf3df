// The headline browser: the headline list in a framed window with a marker
// beside the current headline, moved line by line or page by page; Enter
// opens the marked article.
#pragma once

// Runs the browser until the caller types "q".
void browse_headlines();

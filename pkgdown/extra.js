/* Stand-ins for the scripts that the site's pages load from content delivery
 * networks (bootstrap-toc, headroom, clipboard.js, mark.js, the search's
 * autocomplete), for a reader without the network, e.g. one who opens docs/
 * from a disk. Each is defined only when its script did not load, so that a
 * page served online keeps the originals. pkgdown.js runs its set-up once the
 * page is read, after this file: without these, its first call into a missing
 * script stops it, and the "On this page" lists stay empty. */
(function($) {
  if (!$) return;

  /* The page's table of contents: its h2 and h3 headings, nested as
   * bootstrap-toc nests them. */
  if (typeof window.Toc === "undefined") {
    window.Toc = {
      init: function(opts) {
        var $nav = opts.$nav;
        if (!$nav || !$nav.length) return;
        var $top = $('<ul class="nav navbar-nav"></ul>');
        var $sub = null;
        opts.$scope.each(function() {
          var el = this;
          if (el.hasAttribute("data-toc-skip") || $(el).closest("#toc").length) return;
          var id = el.id || $(el).closest("div.section").attr("id");
          if (!id) return;
          var $link = $('<a class="nav-link"></a>').attr("href", "#" + id)
            .text($(el).attr("data-toc-text") || $.trim($(el).text()));
          var $item = $("<li></li>").append($link);
          if (el.tagName === "H2" || !$sub) {
            $top.append($item);
            $sub = $('<ul class="nav navbar-nav"></ul>');
            $item.append($sub);
          } else if (el.tagName === "H3") {
            $sub.append($item);
          }
        });
        $top.find("ul:empty").remove();
        if ($top.children().length) $nav.append($top);
      }
    };
  }

  /* The navigation bar stays where it is. */
  if (typeof $.fn.headroom === "undefined") {
    $.fn.headroom = function() { return this; };
  }

  /* No copy buttons. */
  if (typeof window.ClipboardJS === "undefined") {
    window.ClipboardJS = { isSupported: function() { return false; } };
  }

  /* No marking of the words searched for. */
  if (typeof window.Mark === "undefined") {
    window.Mark = function() { this.mark = function() {}; };
  }

  /* The search box does nothing. */
  if (typeof $.fn.autocomplete === "undefined") {
    $.fn.autocomplete = function() { return this; };
  }
})(window.jQuery);
